// The PTX converter with the path it reads apart from the path its messages
// show (the capture-set opener shows upper-cased directories but reaches the
// files by the caller's spelling).
#ifndef ORNAPCL_PTX_CONVERSION_H
#define ORNAPCL_PTX_CONVERSION_H

#include <string>

#include "ORNA_TOOL_PCL.h"

namespace ornapcl {

// ptx2ply: converts the first scan of `path` into `path`.ply; messages name
// `shownPath`.ply.
void convertPtx(const char* path, const std::string& shownPath, bool intensityColour);

// convertScan: the same conversion with its options and an outcome. Unlike
// ptx2ply, an input that cannot be read writes no output.
TORVEN_PCL::ConvertResult convertPtxScans(const char* path, const TORVEN_PCL::ConvertOptions& options);

}  // namespace ornapcl

#endif

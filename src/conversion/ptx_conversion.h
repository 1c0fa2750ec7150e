// The PTX converter with the path it reads apart from the path its messages
// show (the capture-set opener shows upper-cased directories but reaches the
// files by the caller's spelling).
#ifndef ORNAPCL_PTX_CONVERSION_H
#define ORNAPCL_PTX_CONVERSION_H

#include <string>

namespace ornapcl {

// Converts `path` into `path`.ply; messages name `shownPath`.ply.
void convertPtx(const char* path, const std::string& shownPath, bool intensityColour);

}  // namespace ornapcl

#endif

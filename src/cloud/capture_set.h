// The path constructor's work: a capture set, the base PLY file and its
// companion layers, read apart from the object it fills, converting the PTX
// scans found beside the base file first.
#ifndef ORNAPCL_CAPTURE_SET_H
#define ORNAPCL_CAPTURE_SET_H

#include <cstddef>
#include <string>
#include <vector>

#include "ORNA_TOOL_PCL.h"
#include "loading/ply_layer_reader.h"

namespace ornapcl {

struct CaptureSetRead {
    bool opened = false;                    // the base file could be opened (ficheroAbierto)
    std::vector<std::string> descriptions;  // one a layer, each announced as addDescripcionColor does
    std::vector<PlyLayerRead> layers;       // in layer order
    // The first thing that went wrong, as OpenReport tells it.
    TORVEN_PCL::OpenProblem problem = TORVEN_PCL::OpenProblem::none;
    std::string error;
    int failedLayer = -1;  // the first layer whose facts hold an error
};

// Prints what the path constructor prints, through the message sink, or
// where the options send this opening's messages. An error leaves what was
// read so far: nothing, or `opened` alone. On more than
// one thread, the layers are read in chunks of `chunkBytes` (0: the usual).
CaptureSetRead readCaptureSet(const char* path, const TORVEN_PCL::OpenOptions& options, std::size_t chunkBytes = 0);

}  // namespace ornapcl

#endif

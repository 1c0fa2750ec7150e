// Every layer of a capture set rendered into one PNG picture, a labelled tile per layer.
#ifndef ORNA_TOOL_SNAPSHOT_H
#define ORNA_TOOL_SNAPSHOT_H

#include <string>

#include "capture_table.h"
#include "command_line.h"

namespace orna::tool {

struct SnapshotPicture {
    std::string problem;  // "" when the picture was written
    int width = 0;
    int height = 0;
    int columns = 0;  // tiles per row; tile k is at row k / columns, column k % columns
    int tiles = 0;
};

// Renders the layers of `set` (opened and summarised) named by `settings`, in
// its order, on the current X display, which must open, and writes the
// picture to `pngPath`: in full under a temporary name, then renamed over it.
SnapshotPicture writeSnapshot(CaptureSet& set, const std::string& pngPath, const SnapshotSettings& settings);

}  // namespace orna::tool

#endif

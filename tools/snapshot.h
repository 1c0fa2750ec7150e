// Every layer of a capture set rendered into one PNG picture, a labelled tile per layer.
#ifndef ORNA_TOOL_SNAPSHOT_H
#define ORNA_TOOL_SNAPSHOT_H

#include <string>

#include "capture_table.h"

namespace orna_tool {

constexpr int kTileWidth = 640;
constexpr int kTileHeight = 480;

struct SnapshotPicture {
    std::string problem;  // "" when the picture was written
    int width = 0;
    int height = 0;
    int columns = 0;  // tiles per row; tile k is at row k / columns, column k % columns
};

// Renders the layers of `set` (opened, with point counts) on the current X
// display, which must open, and writes the picture to `pngPath`.
SnapshotPicture writeSnapshot(CaptureSet& set, const std::string& pngPath);

}  // namespace orna_tool

#endif

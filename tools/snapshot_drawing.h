// The drawing module's snapshot: the layers of a capture set rendered with
// PCL's visualizer, a labelled tile per layer, into one PNG image in memory.
#ifndef ORNA_TOOL_SNAPSHOT_DRAWING_H
#define ORNA_TOOL_SNAPSHOT_DRAWING_H

#include <cstddef>
#include <vector>

#include "drawing_module.h"

namespace orna::tool {

// The layers `order` of `set` on the current X display, in that order, their
// PNG encoding in `png`; a progress line per tile and a warning when the
// coordinates are too coarse to draw as they are held, through `hooks`.
// Throws what VTK and PCL throw.
SnapshotPicture renderSnapshot(CaptureSet& set, const std::vector<std::size_t>& order, const SnapshotSettings& settings,
                               const DrawingHooks& hooks, std::vector<unsigned char>& png);

}  // namespace orna::tool

#endif

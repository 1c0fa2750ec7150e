// Every layer of a capture set rendered into one PNG picture, a labelled tile per layer.
#ifndef ORNA_TOOL_SNAPSHOT_H
#define ORNA_TOOL_SNAPSHOT_H

#include <string>

#include "capture_table.h"
#include "command_line.h"
#include "drawing_module.h"

namespace orna::tool {

// Renders the layers of `set` (opened and summarised) named by `settings`, in
// its order, on the current X display, which must open, and writes the
// picture to `pngPath`: in full under a temporary name, then renamed over it.
// The drawing is the drawing module's, loaded here the first time.
SnapshotPicture writeSnapshot(CaptureSet& set, const std::string& pngPath, const SnapshotSettings& settings);

}  // namespace orna::tool

#endif

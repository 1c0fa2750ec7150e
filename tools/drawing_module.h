// The tool's drawing (its snapshot pictures, and where VTK's messages go)
// lives in a module of its own, loaded only by the commands that draw: an
// `orna open` or `orna convert` never loads VTK, PCL's visualizer or OpenGL.
// The tool and its module are built together; this is the whole of what
// passes between them.
#ifndef ORNA_TOOL_DRAWING_MODULE_H
#define ORNA_TOOL_DRAWING_MODULE_H

#include <cstddef>
#include <string>
#include <vector>

#include "capture_table.h"
#include "command_line.h"

namespace orna::tool {

struct SnapshotPicture {
    std::string problem;  // "" when the picture was made
    int width = 0;
    int height = 0;
    int columns = 0;  // tiles per row; tile k is at row k / columns, column k % columns
    int tiles = 0;
};

// The tool's own lines, for what the module has to say: its output state
// (quiet, a line left open by the library) stays the tool's.
struct DrawingHooks {
    bool (*quiet)();
    void (*progress)(const char* line);
    void (*warning)(const char* line);
    void (*failure)(const char* line);
};

struct DrawingModule {
    // From now on VTK's messages go through `hooks`: its errors each on one
    // line, its warnings never. Called once, before anything is drawn.
    void (*setUp)(const DrawingHooks& hooks);
    // The layers `order` of `set` (opened and summarised) rendered as tiles of
    // one picture on the current X display, encoded as PNG into `png`.
    SnapshotPicture (*drawSnapshot)(CaptureSet& set, const std::vector<std::size_t>& order,
                                    const SnapshotSettings& settings, std::vector<unsigned char>& png);
};

}  // namespace orna::tool

// The module's one exported function. Its name carries the interface's
// number, to change with the structures above, so that a module of another
// build is refused rather than called.
extern "C" const orna::tool::DrawingModule* orna_tool_drawing_1();

namespace orna::tool {

inline constexpr char kDrawingEntry[] = "orna_tool_drawing_1";

// The module, beside the program at the relative path the build gives it
// (the same in the build tree and in every install), loaded and set up on the first call, for good; null when it
// cannot be loaded, with why (naming the file) in `error`.
const DrawingModule* drawingModule(std::string& error);

}  // namespace orna::tool

#endif

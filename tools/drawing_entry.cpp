// The drawing module's entry point (drawing_module.h): the only symbol it exports.
#include <exception>
#include <string>
#include <vector>

#include "drawing_module.h"
#include "snapshot_drawing.h"
#include "vtk_messages.h"

namespace {

using orna::tool::DrawingHooks;
using orna::tool::SnapshotPicture;

const DrawingHooks* hooks = nullptr;

void setUp(const DrawingHooks& toolHooks) {
    hooks = &toolHooks;
    orna::tool::routeVtkMessages(toolHooks);
}

// Nothing thrown crosses back into the tool: it comes back as the picture's problem.
SnapshotPicture drawSnapshot(orna::tool::CaptureSet& set, const std::vector<std::size_t>& order,
                             const orna::tool::SnapshotSettings& settings, std::vector<unsigned char>& png) {
    try {
        return orna::tool::renderSnapshot(set, order, settings, *hooks, png);
    } catch (const std::exception& error) {
        SnapshotPicture picture;
        picture.problem = std::string("rendering failed: ") + error.what();
        return picture;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const orna::tool::DrawingModule* orna_tool_drawing_1() {
    static const orna::tool::DrawingModule module{&setUp, &drawSnapshot};
    return &module;
}

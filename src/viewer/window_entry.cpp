// The viewer module's entry point (viewer_module.h): the only symbol it exports.
#include "platform/display.h"
#include "viewer/layer_viewer.h"
#include "viewer/viewer_module.h"

extern "C" __attribute__((visibility("default"))) int ornapcl_viewer_window_1(const ornapcl::ViewerInput* input) {
    using ornapcl::WindowOutcome;
    // Without a display VTK would end the whole process when the window opens.
    // The probe's connection stays open until the window is gone (see DisplayHold).
    ornapcl::platform::DisplayHold display;
    if (!display.open()) return static_cast<int>(WindowOutcome::noDisplay);
    ornapcl::LayerViewer viewer(*input);
    display.watch(viewer.window()->getRenderWindow()->GetGenericDisplayId());
    while (!display.lost() && viewer.pass()) {}
    return static_cast<int>(display.lost() ? WindowOutcome::displayLost : WindowOutcome::closed);
}

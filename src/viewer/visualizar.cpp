// visualizar: the interactive layer viewer on the caller's thread.
#include "platform/display.h"
#include "platform/messages.h"
#include "text/messages_es.h"
#include "viewer/layer_viewer.h"

namespace ornapcl {

void runViewer(const ViewerInput& input) {
    const std::string refusal = viewerRefusal(input);
    if (!refusal.empty()) {
        sayText(refusal);
        return;
    }
    // Without a display VTK would end the whole process when the window opens.
    // The probe's connection stays open until the window is gone (see DisplayHold).
    platform::DisplayHold display;
    if (!display.open()) {
        say(msg::kViewerWithoutDisplay);
        return;
    }
    LayerViewer viewer(input);
    display.watch(viewer.window()->getRenderWindow()->GetGenericDisplayId());
    while (!display.lost() && viewer.pass()) {}
    if (display.lost()) say(msg::kViewerDisplayLost);
}

}  // namespace ornapcl

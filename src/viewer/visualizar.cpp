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
    if (!platform::displayAvailable()) {
        say(msg::kViewerWithoutDisplay);
        return;
    }
    LayerViewer viewer(input);
    while (viewer.pass()) {}
}

}  // namespace ornapcl

// visualizar: the refusals, then the window from the viewer's module.
#include <cstdio>

#include "platform/messages.h"
#include "text/messages_es.h"
#include "viewer/viewer_input.h"
#include "viewer/viewer_module.h"

namespace ornapcl {

std::string viewerRefusal(const ViewerInput& input) {
    const std::uint32_t layers = input.described;
    if (layers == 0) return msg::kViewerWithoutLayers;
    if (layers > input.layers.size()) {
        char text[512];
        std::snprintf(text, sizeof text, msg::kViewerTooFewLayers, layers,
                      static_cast<unsigned long long>(input.layers.size()));
        return text;
    }
    return "";
}

void runViewer(const ViewerInput& input) {
    const std::string refusal = viewerRefusal(input);
    if (!refusal.empty()) {
        sayText(refusal);
        return;
    }
    std::string error;
    const ViewerWindow window = viewerWindow(error);
    if (window == nullptr) {
        say(msg::kViewerWithoutModule, error.c_str());
        return;
    }
    switch (static_cast<WindowOutcome>(window(&input))) {
        case WindowOutcome::noDisplay: say(msg::kViewerWithoutDisplay); break;
        case WindowOutcome::displayLost: say(msg::kViewerDisplayLost); break;
        case WindowOutcome::closed: break;
    }
}

}  // namespace ornapcl

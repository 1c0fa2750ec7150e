// visualizar: the interactive layer viewer on the caller's thread.
#include <cstdio>

#include "ORNA_TOOL_PCL.h"
#include "platform/display.h"
#include "platform/messages.h"
#include "viewer/layer_viewer.h"

void TORVEN_PCL::PointCloudWrapper::visualizar() {
    const std::string refusal = ornapcl::viewerRefusal(*this);
    if (!refusal.empty()) {
        ornapcl::sayText(refusal);
        return;
    }
    // Without a display VTK would end the whole process when the window opens.
    if (!ornapcl::platform::displayAvailable()) {
        ornapcl::say("\nERROR visualizar: no se puede abrir la pantalla");
        return;
    }
    ornapcl::LayerViewer viewer(*this);
    while (viewer.pass()) {
    }
}

#include "viewer/keyboard_control.h"

#include <memory>

#include <pcl/visualization/pcl_visualizer.h>

#include "viewer/viewer_keys.h"
#include "viewer/viewer_state.h"

namespace ornapcl {

void eventoTeclado(const pcl::visualization::KeyboardEvent& event, void* cookie) {
    // A counted reference of our own keeps the window alive for the call.
    const pcl::visualization::PCLVisualizer::Ptr window = *static_cast<pcl::visualization::PCLVisualizer::Ptr*>(cookie);
    const KeyRequest request = requestOfKey(event.getKeySym(), event.keyDown(), event.keyUp());
    if (request == KeyRequest::nextLayer) pedirSiguienteCapa = true;
    if (request == KeyRequest::backgroundStep) {
        grisFondo = nextGrey(grisFondo);
        window->setBackgroundColor(grisFondo, grisFondo, grisFondo, 0);
        // PCL 1.13 on VTK 9.1 shows a new background only at the next redraw.
        window->getRenderWindow()->Render();
    }
}

}  // namespace ornapcl

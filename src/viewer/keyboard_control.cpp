#include "viewer/keyboard_control.h"

#include <memory>

#include <pcl/visualization/pcl_visualizer.h>

#include "viewer/viewer_state.h"

namespace ornapcl {

void eventoTeclado(const pcl::visualization::KeyboardEvent& event, void* cookie) {
    // A counted reference of our own keeps the window alive for the call.
    const pcl::visualization::PCLVisualizer::Ptr window =
        *static_cast<pcl::visualization::PCLVisualizer::Ptr*>(cookie);
    const std::string key = event.getKeySym();
    if ((key == "z" || key == "Z") && event.keyDown()) pedirSiguienteCapa = true;
    if ((key == "b" || key == "B") && event.keyUp()) {
        grisFondo += 0.1;  // repeated additions: the eleven levels of the cycle, rounding included
        if (grisFondo > 1.0) grisFondo = 0.0;
        window->setBackgroundColor(grisFondo, grisFondo, grisFondo, 0);
        // PCL 1.13 on VTK 9.1 shows a new background only at the next redraw.
        window->getRenderWindow()->Render();
    }
}

}  // namespace ornapcl

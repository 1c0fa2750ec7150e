// The layer viewer: one window showing one layer at a time under the id
// "cloud", with the point count, the layer's description and the key help.
// Start-up, one pass of the loop and the layer switch are separate steps so
// that they can be driven one by one over a real window.
#ifndef ORNAPCL_LAYER_VIEWER_H
#define ORNAPCL_LAYER_VIEWER_H

#include <cstdint>
#include <string>
#include <vector>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/visualization/pcl_visualizer.h>

#include "ORNA_TOOL_PCL.h"
#include "viewer/layer_drawing.h"
#include "viewer/viewer_input.h"

namespace ornapcl {

class LayerViewer {
public:
    // Start-up: the window, black background, the texts, the layers under
    // "cloud" over shared points (the first shown), the axes, the keyboard
    // handler. The viewer copies no layer: it holds them as they are, makes
    // their coordinates into its points here, once, and takes the shown
    // layer's colours from it at each switch.
    explicit LayerViewer(const ViewerInput& input);

    // One pass of the loop: events for up to 100 ms (cut short by a key that
    // asks for something, or by the end of a camera move), then, unless the
    // window was closed or stopped, the requested switch, or else the next
    // steps of a layer not yet whole; a pause of `pauseMs` when there is
    // nothing to do. Returns false once the window is closed or stopped.
    bool pass(int pauseMs = 100);

    // Shows the next layer if a "z" press asked for it; at most one per call.
    void serveRequest();

    pcl::visualization::PCLVisualizer::Ptr& window() { return visor_; }
    const LayerDrawing& drawing() const { return drawing_; }
    // The shown layer is drawn in part, and the camera is not moving: the next pass adds to it.
    bool refining() const;

private:
    std::string countText() const;
    std::string colourText() const;
    void redraw();

    std::vector<std::string> descriptions_;
    std::uint32_t described_;
    std::int32_t points_;
    // The handler's cookie is the address of this pointer: it must not move.
    pcl::visualization::PCLVisualizer::Ptr visor_;
    LayerDrawing drawing_;
};

}  // namespace ornapcl

#endif

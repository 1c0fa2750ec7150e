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

namespace ornapcl {

// What the viewer shows of an object, read once at start-up.
struct ViewerInput {
    const std::vector<pcl::PointCloud<pcl::PointXYZRGB>::Ptr>& layers;
    const std::vector<std::string>& descriptions;
    std::uint32_t described;                         // ncolores: the layers shown in turn, from the first
    std::int32_t points;                             // npoints: the count shown
    TORVEN_PCL::PointCloudWrapper::Punto low, high;  // the axes stand at the centre of this box
};

// Why the object cannot be shown, as the message to print; "" when it can.
std::string viewerRefusal(const ViewerInput& input);

// visualizar: the refusals, then the window and its loop until it is closed.
void runViewer(const ViewerInput& input);

class LayerViewer {
public:
    using CloudPtr = pcl::PointCloud<pcl::PointXYZRGB>::Ptr;

    // Start-up: the window, one copy of each layer shown, black background,
    // the texts, the first layer under "cloud", the axes, the keyboard handler.
    // The viewer keeps nothing of `input` but copies.
    explicit LayerViewer(const ViewerInput& input);

    // One pass of the loop: events for up to 100 ms, then, unless the window
    // was closed or stopped, a pause of `pauseMs` and the requested switch.
    // Returns false once the window is closed or stopped.
    bool pass(int pauseMs = 100);

    // Shows the next layer if a "z" press asked for it; at most one per call.
    void serveRequest();

    pcl::visualization::PCLVisualizer::Ptr& window() { return visor_; }
    const std::vector<CloudPtr>& copies() const { return nubesVisor_; }

private:
    std::string countText() const;
    std::string colourText() const;
    void redraw();

    std::vector<std::string> descriptions_;
    std::uint32_t described_;
    std::int32_t points_;
    // The handler's cookie is the address of this pointer: it must not move.
    pcl::visualization::PCLVisualizer::Ptr visor_;
    std::vector<CloudPtr> nubesVisor_;
};

}  // namespace ornapcl

#endif

// What the viewer is handed of an object, and why it may refuse to show it:
// the library's side of the viewer, with no window system in it.
#ifndef ORNAPCL_VIEWER_INPUT_H
#define ORNAPCL_VIEWER_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "ORNA_TOOL_PCL.h"
#include "viewer/draw_order.h"

namespace ornapcl {

// What the viewer shows of an object, read once at start-up.
struct ViewerInput {
    const std::vector<pcl::PointCloud<pcl::PointXYZRGB>::Ptr>& layers;
    const std::vector<std::string>& descriptions;
    std::uint32_t described;                         // ncolores: the layers shown in turn, from the first
    std::int32_t points;                             // npoints: the count shown
    TORVEN_PCL::PointCloudWrapper::Punto low, high;  // the axes stand at the centre of this box
    DrawSettings drawing = {};                       // the point budget and the steps of a large layer
};

// Why the object cannot be shown, as the message to print; "" when it can.
std::string viewerRefusal(const ViewerInput& input);

// visualizar: the refusals, then the window (from the viewer's module) and its
// loop until it is closed.
void runViewer(const ViewerInput& input);

}  // namespace ornapcl

#endif

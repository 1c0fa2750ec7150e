// A set's layers in a PCL window through the shared points: a LayerActor
// registered as the window's point cloud `id`, in its first renderer, drawn
// by a SteppedPass. The viewer and the tool's snapshots both draw this way.
#ifndef ORNAPCL_LAYER_DRAWING_H
#define ORNAPCL_LAYER_DRAWING_H

#include <string>
#include <vector>

#include <pcl/visualization/pcl_visualizer.h>
#include <vtkSmartPointer.h>

#include "viewer/layer_actor.h"
#include "viewer/stepped_pass.h"

namespace ornapcl {

// Pictures drawn off screen, where nothing waits for a frame: no subset, the
// points in file order as one frame would draw them, one step of 4M points a
// frame, which only bounds what the renderer holds at once.
inline constexpr DrawSettings kPictureSteps = {0, 0, 4000000, 0.0, 0.0};

struct LayerDrawing {
    vtkSmartPointer<LayerActor> actor;
    vtkSmartPointer<SteppedPass> pass;
};

LayerDrawing addLayerDrawing(pcl::visualization::PCLVisualizer& window, const std::string& id,
                             const std::vector<LayerActor::Cloud::ConstPtr>& layers, const DrawSettings& settings,
                             const Parallel& parallel = oneByOne, const Placement& placement = {});

// Sets up a window for pictures: drawn off screen, so that nothing appears on
// a user's desktop, in exact colours (no multisample blending at the edges of
// points), on a grey background, without the frame-rate text.
void setUpPictureWindow(pcl::visualization::PCLVisualizer& window, int width, int height, double grey);

// Renders the window until the shown layer is whole in its picture: the
// first frame after a layer is shown starts over, each later one adds steps.
void renderWhole(vtkRenderWindow& window, const LayerDrawing& drawing);

}  // namespace ornapcl

#endif

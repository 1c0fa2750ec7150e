#include "viewer/layer_drawing.h"

#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

namespace ornapcl {

LayerDrawing addLayerDrawing(pcl::visualization::PCLVisualizer& window, const std::string& id,
                             const std::vector<LayerActor::Cloud::ConstPtr>& layers, const DrawSettings& settings,
                             const Parallel& parallel, const Placement& placement) {
    LayerDrawing drawing;
    drawing.actor = vtkSmartPointer<LayerActor>::New();
    drawing.actor->setLayers(layers, settings, parallel, placement);
    // As PCL sets up the actors of its point clouds.
    drawing.actor->GetProperty()->SetInterpolationToFlat();
    vtkRenderer* renderer = window.getRendererCollection()->GetFirstRenderer();
    renderer->AddActor(drawing.actor);
    (*window.getCloudActorMap())[id].actor = drawing.actor;
    drawing.pass = SteppedPass::install(renderer, drawing.actor);
    return drawing;
}

void setUpPictureWindow(pcl::visualization::PCLVisualizer& window, int width, int height, double grey) {
    vtkRenderWindow* renderWindow = window.getRenderWindow();
    renderWindow->SetOffScreenRendering(1);
    renderWindow->SetMultiSamples(0);
    renderWindow->SetSize(width, height);
    window.setBackgroundColor(grey, grey, grey);
    window.setShowFPS(false);
}

void renderWhole(vtkRenderWindow& window, const LayerDrawing& drawing) {
    // A frame at least; then one a step, which the refinement bounds.
    std::size_t frames = drawing.actor->refinement().steps() + 1;
    do window.Render();
    while (!drawing.actor->refinement().whole() && --frames > 0);
}

}  // namespace ornapcl

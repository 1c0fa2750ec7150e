// The renderer's pass for a LayerActor drawn in steps. The 3-D scene is drawn
// into a picture of the pass's own (colour and depth), kept from frame to
// frame: a frame clears it only when its LayerActor's plan says so (when what
// is seen changed, or the camera moves), and otherwise adds the next steps of
// points. The picture is then copied into the window and the 2-D overlays
// (texts) are drawn over it afresh, so that a picture built in steps is the
// picture one frame would draw, texts included.
//
// Opaque geometry drawn again over its own picture leaves it as it was (the
// depth test passes with equal depths and writes the same colours), so the
// axes may be drawn in every frame. Translucent geometry would not be: the
// viewer has none.
#ifndef ORNAPCL_STEPPED_PASS_H
#define ORNAPCL_STEPPED_PASS_H

#include <cstdint>
#include <vector>

#include <vtkRenderPass.h>
#include <vtkSmartPointer.h>

#include "viewer/layer_actor.h"

class vtkOpenGLFramebufferObject;
class vtkOverlayPass;
class vtkRenderer;
class vtkRenderStepsPass;
class vtkRenderWindow;

namespace ornapcl {

// An interaction of the window's style (rotate, pan, zoom, ...) is under way.
bool cameraMoving(vtkRenderWindow& window);

class SteppedPass : public vtkRenderPass {
public:
    static SteppedPass* New();

    void setLayers(LayerActor* layers) { layers_ = layers; }
    // The plan of the last frame drawn.
    const FramePlan& lastPlan() const { return plan_; }
    // Frames drawn since the pass was made.
    std::uint64_t frames() const { return frames_; }

    void Render(const vtkRenderState* state) override;
    void ReleaseGraphicsResources(vtkWindow* window) override;

    // Installs a new pass on the renderer, for `layers`, which must be among its props.
    static SteppedPass* install(vtkRenderer* renderer, LayerActor* layers);

protected:
    SteppedPass();
    ~SteppedPass() override;

private:
    // What decides whether the kept picture still shows the scene.
    struct View {
        double camera[16] = {};  // the camera's projection of the scene
        int width = 0, height = 0;
        double background[4] = {0, 0, 0, 0};
        std::vector<std::pair<const void*, std::uint64_t>> props;  // each 3-D prop and its redraw time
        bool operator==(const View& o) const;
    };
    static View viewOf(vtkRenderer& renderer, const vtkRenderState& state);

    vtkSmartPointer<LayerActor> layers_;
    vtkSmartPointer<vtkOpenGLFramebufferObject> picture_;
    vtkSmartPointer<vtkRenderStepsPass> scene_;
    vtkSmartPointer<vtkOverlayPass> overlays_;
    View last_;
    FramePlan plan_;
    std::uint64_t frames_ = 0;

    SteppedPass(const SteppedPass&) = delete;
    void operator=(const SteppedPass&) = delete;

public:
    vtkTypeMacro(SteppedPass, vtkRenderPass)
};

}  // namespace ornapcl

#endif

#include "viewer/stepped_pass.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <vtkCamera.h>
#include <vtkMatrix4x4.h>
#include <vtkInteractorStyle.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLFramebufferObject.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkOpenGLState.h>
#include <vtkOverlayPass.h>
#include <vtkProp3D.h>
#include <vtkRenderState.h>
#include <vtkRenderStepsPass.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtk_glew.h>

namespace ornapcl {

bool cameraMoving(vtkRenderWindow& window) {
    vtkRenderWindowInteractor* interactor = window.GetInteractor();
    auto* style = interactor ? vtkInteractorStyle::SafeDownCast(interactor->GetInteractorStyle()) : nullptr;
    return style && style->GetState() != VTKIS_NONE;
}

vtkStandardNewMacro(SteppedPass);

SteppedPass::SteppedPass()
    : scene_(vtkSmartPointer<vtkRenderStepsPass>::New()), overlays_(vtkSmartPointer<vtkOverlayPass>::New()) {
    scene_->SetOverlayPass(nullptr);
}

SteppedPass::~SteppedPass() = default;

bool SteppedPass::View::operator==(const View& o) const {
    // A picture grabbed from the window is drawn again through a copy of the
    // camera whose projection differs by a few parts in 10^8: points move by
    // no more than a millionth of the window, so the picture still holds.
    const auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-6 * (1.0 + std::fabs(a)); };
    return std::equal(camera, camera + 16, o.camera, close) && width == o.width && height == o.height &&
           background[0] == o.background[0] && background[1] == o.background[1] && background[2] == o.background[2] &&
           background[3] == o.background[3] && props == o.props;
}

SteppedPass::View SteppedPass::viewOf(vtkRenderer& renderer, const vtkRenderState& state) {
    View view;
    int x = 0, y = 0;
    renderer.GetTiledSizeAndOrigin(&view.width, &view.height, &x, &y);
    const double aspect = view.height > 0 ? static_cast<double>(view.width) / view.height : 1.0;
    vtkMatrix4x4* projection = renderer.GetActiveCamera()->GetCompositeProjectionTransformMatrix(aspect, -1, 1);
    std::copy(&projection->Element[0][0], &projection->Element[0][0] + 16, view.camera);
    renderer.GetBackground(view.background);
    view.background[3] = renderer.GetBackgroundAlpha();
    // Each 3-D prop by its own time (visibility, matrix, property), which
    // whoever changes what it draws touches too (PCL does). Not by its mapper
    // and data: their first frame alone touches them (ranges cached, the axes'
    // levels of detail made), which would start the drawing over.
    for (int i = 0; i < state.GetPropArrayCount(); ++i)
        if (auto* prop = vtkProp3D::SafeDownCast(state.GetPropArray()[i]))
            view.props.emplace_back(prop, prop->GetMTime());
    return view;
}

SteppedPass* SteppedPass::install(vtkRenderer* renderer, LayerActor* layers) {
    vtkNew<SteppedPass> pass;
    pass->setLayers(layers);
    renderer->SetPass(pass);
    // The pass clears its own picture; the renderer must not.
    renderer->EraseOff();
    return pass;
}

void SteppedPass::Render(const vtkRenderState* state) {
    const auto started = std::chrono::steady_clock::now();
    this->NumberOfRenderedProps = 0;
    vtkRenderer& renderer = *state->GetRenderer();
    auto* window = vtkOpenGLRenderWindow::SafeDownCast(renderer.GetRenderWindow());
    int width = 0, height = 0, x = 0, y = 0;
    renderer.GetTiledSizeAndOrigin(&width, &height, &x, &y);
    if (!window || width <= 0 || height <= 0) return;
    vtkOpenGLState* gl = window->GetState();

    bool lost = false;  // the kept picture is gone or of another size
    if (!picture_) {
        picture_ = vtkSmartPointer<vtkOpenGLFramebufferObject>::New();
        picture_->SetContext(window);
        gl->PushFramebufferBindings();
        picture_->PopulateFramebuffer(width, height);
        gl->PopFramebufferBindings();
        lost = true;
    } else if (picture_->GetLastSize()[0] != width || picture_->GetLastSize()[1] != height) {
        gl->PushFramebufferBindings();
        picture_->Bind();
        picture_->Resize(width, height);
        gl->PopFramebufferBindings();
        lost = true;
    }
    const View view = viewOf(renderer, *state);
    const bool restart = lost || !(view == last_);
    plan_ = layers_ ? layers_->beginFrame(restart, cameraMoving(*window)) : FramePlan{true, 0, 0};
    ++frames_;

    gl->PushFramebufferBindings();
    picture_->Bind();
    picture_->ActivateDrawBuffer(0);
    gl->vtkglViewport(0, 0, width, height);
    gl->vtkglScissor(0, 0, width, height);
    if (plan_.clear) {
        gl->vtkglClearColor(static_cast<float>(view.background[0]), static_cast<float>(view.background[1]),
                            static_cast<float>(view.background[2]), static_cast<float>(view.background[3]));
        gl->vtkglClearDepth(1.0);
        gl->vtkglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl->vtkglDepthMask(GL_TRUE);
        gl->vtkglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    vtkRenderState inner(&renderer);
    inner.SetPropArrayAndCount(state->GetPropArray(), state->GetPropArrayCount());
    inner.SetFrameBuffer(picture_);
    scene_->Render(&inner);
    this->NumberOfRenderedProps += scene_->GetNumberOfRenderedProps();
    // Taken after the drawing: what a prop changes of itself as it is drawn
    // (the axes make their levels of detail, the colours' range is cached) is
    // no change of view.
    last_ = viewOf(renderer, *state);
    gl->PopFramebufferBindings();

    gl->PushReadFramebufferBinding();
    picture_->Bind(vtkOpenGLFramebufferObject::GetReadMode());
    picture_->ActivateReadBuffer(0);
    gl->vtkglViewport(x, y, width, height);
    gl->vtkglScissor(x, y, width, height);
    gl->vtkglBlitFramebuffer(0, 0, width, height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl->PopReadFramebufferBinding();

    // The overlays ignore depth; cleared all the same, as a frame's 3-D drawing would leave it.
    gl->vtkglDepthMask(GL_TRUE);
    gl->vtkglClearDepth(1.0);
    gl->vtkglClear(GL_DEPTH_BUFFER_BIT);
    overlays_->Render(state);
    this->NumberOfRenderedProps += overlays_->GetNumberOfRenderedProps();
    // A software GL queues the drawing until it is needed: the frame is waited
    // for here, as the window would before showing it, so that its time is the
    // drawing's and the next frames are sized by it.
    window->WaitForCompletion();
    if (layers_) layers_->endFrame(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

void SteppedPass::ReleaseGraphicsResources(vtkWindow* window) {
    scene_->ReleaseGraphicsResources(window);
    overlays_->ReleaseGraphicsResources(window);
    if (picture_) picture_->ReleaseGraphicsResources(window);
    picture_ = nullptr;
}

}  // namespace ornapcl

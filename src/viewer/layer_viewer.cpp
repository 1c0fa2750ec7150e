#include "viewer/layer_viewer.h"

#include <cstdio>

#include <boost/thread/thread.hpp>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

#include "platform/parallel_steps.h"
#include "text/messages_es.h"
#include "viewer/keyboard_control.h"
#include "viewer/viewer_keys.h"
#include "viewer/viewer_state.h"
#include "viewer/window_events.h"

namespace ornapcl {
namespace {

// Each overlay line is formatted into a buffer of this size; a longer line is cut short.
constexpr std::size_t kTextBuffer = 512;

// The window's arrays are made on the library's threads (ORNA_THREADS, as an opening's).
void onThreads(std::size_t tasks, const Task& task) {
    for (const StepOutcome& outcome : runSteps(tasks, stepThreads(tasks, 0), task))
        if (outcome.error) std::rethrow_exception(outcome.error);
}

}  // namespace

LayerViewer::LayerViewer(const ViewerInput& input)
    : descriptions_(input.descriptions),
      described_(input.described),
      points_(input.points),
      visor_(new pcl::visualization::PCLVisualizer("", true)) {
    // A later viewer of the process opens on the first layer, its text and cloud agreeing.
    capaActual = 0;
    pedirSiguienteCapa = false;

    visor_->setBackgroundColor(0.0, 0.0, 0.0, 0);
    const auto& low = input.low;
    const auto& high = input.high;
    const float cx = (low.x + high.x) * 0.5f;
    const float cy = (low.y + high.y) * 0.5f;
    const float cz = (low.z + high.z) * 0.5f;

    visor_->addText(countText(), 0, 20, "npoints", 0);
    if (described_ > 1) {
        visor_->addText(colourText(), 0, 40, "color", 0);
        visor_->addText(msg::kWindowKeys, 0, 60, "", 0);
    }
    const std::vector<LayerActor::Cloud::ConstPtr> shown(input.layers.begin(), input.layers.begin() + described_);
    drawing_ = addLayerDrawing(*visor_, "cloud", shown, input.drawing, onThreads);
    visor_->addCoordinateSystem(1.0, cx, cy, cz, "reference", 0);
    visor_->registerKeyboardCallback(eventoTeclado, &visor_);
}

std::string LayerViewer::countText() const {
    char text[kTextBuffer];
    std::snprintf(text, sizeof text, msg::kWindowPoints, points_);
    return text;
}

std::string LayerViewer::colourText() const {
    const char* description = static_cast<std::size_t>(capaActual) < descriptions_.size()
                                  ? descriptions_[static_cast<std::size_t>(capaActual)].c_str()
                                  : msg::kWindowNoDescription;
    char text[kTextBuffer];
    std::snprintf(text, sizeof text, msg::kWindowLayer, description, capaActual + 1, static_cast<int>(described_));
    return text;
}

void LayerViewer::redraw() { visor_->getRenderWindow()->Render(); }

bool LayerViewer::refining() const {
    return !drawing_.actor->refinement().whole() && !cameraMoving(*visor_->getRenderWindow());
}

void LayerViewer::serveRequest() {
    if (!pedirSiguienteCapa) return;
    capaActual = nextLayer(capaActual, described_);
    drawing_.actor->show(static_cast<std::size_t>(capaActual));
    if (described_ > 1) {
        visor_->updateText(countText(), 0, 20, "npoints");
        visor_->updateText(colourText(), 0, 40, "color");
    }
    pedirSiguienteCapa = false;
    // PCL 1.13 on VTK 9.1 would show the new layer only at the next event.
    redraw();
}

bool LayerViewer::pass(int pauseMs) {
    vtkRenderWindowInteractor* interactor = visor_->getRenderWindow()->GetInteractor();
    const bool wasMoving = cameraMoving(*visor_->getRenderWindow());
    // Events end early once the window closes, a key asks for something, or
    // a camera move ends (the whole layer can then be drawn); a layer drawn in
    // steps leaves them only what is waiting between two steps.
    const auto enough = [&] {
        return visor_->wasStopped() || pedirSiguienteCapa || (wasMoving && !cameraMoving(*visor_->getRenderWindow()));
    };
    if (interactor) processEvents(*interactor, refining() ? 0 : 100, enough);
    if (visor_->wasStopped()) return false;
    boost::this_thread::interruption_point();
    if (pedirSiguienteCapa) {
        serveRequest();
    } else if (refining()) {
        redraw();
    } else if (!cameraMoving(*visor_->getRenderWindow()) && pauseMs > 0) {
        // The pause between passes, in which events are still served as they come.
        if (interactor) processEvents(*interactor, pauseMs, enough);
        if (visor_->wasStopped()) return false;
        boost::this_thread::interruption_point();
    }
    return true;
}

}  // namespace ornapcl

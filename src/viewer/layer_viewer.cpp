#include "viewer/layer_viewer.h"

#include <cstdio>

#include <boost/thread/thread.hpp>

#include "cloud/wrapper_access.h"
#include "viewer/keyboard_control.h"
#include "viewer/viewer_keys.h"
#include "viewer/viewer_state.h"

namespace ornapcl {
namespace {

using Access = WrapperAccess;

// Each overlay line is formatted into a buffer of this size; a longer line is cut short.
constexpr std::size_t kTextBuffer = 512;

const char kHelp[] = "[z] - Next layer / [b] - Change the background colour";
// Shown for a layer that has no description (a marker layer).
const char kNoDescription[] = "(sin descripcion)";

}  // namespace

std::string viewerRefusal(TORVEN_PCL::PointCloudWrapper& object) {
    const std::uint32_t layers = Access::ncolores(object);
    if (layers == 0) return "\nERROR visualizar: el objeto no tiene capas que mostrar";
    if (layers > object.nmodos()) {
        char text[kTextBuffer];
        std::snprintf(text, sizeof text, "\nERROR visualizar: ncolores (%u) supera el numero de capas (%llu)",
                      layers, static_cast<unsigned long long>(object.nmodos()));
        return text;
    }
    return "";
}

LayerViewer::LayerViewer(TORVEN_PCL::PointCloudWrapper& object)
    : object_(object), visor_(new pcl::visualization::PCLVisualizer("", true)) {
    // A later viewer of the process opens on the first layer, its text and cloud agreeing.
    capaActual = 0;
    pedirSiguienteCapa = false;

    const auto& layers = Access::nubes(object_);
    for (std::uint32_t i = 0; i < Access::ncolores(object_); ++i)
        if (layers[i]) nubesVisor_.push_back(CloudPtr(new pcl::PointCloud<pcl::PointXYZRGB>(*layers[i])));

    visor_->setBackgroundColor(0.0, 0.0, 0.0, 0);
    const auto& low = Access::puntoMin(object_);
    const auto& high = Access::puntoMax(object_);
    const float cx = (low.x + high.x) * 0.5f;
    const float cy = (low.y + high.y) * 0.5f;
    const float cz = (low.z + high.z) * 0.5f;

    visor_->addText(countText(), 0, 20, "npoints", 0);
    if (Access::ncolores(object_) > 1) {
        visor_->addText(colourText(), 0, 40, "color", 0);
        visor_->addText(kHelp, 0, 60, "", 0);
    }
    pcl::visualization::PointCloudColorHandlerRGBField<pcl::PointXYZRGB> colours(nubesVisor_.front());
    visor_->addPointCloud<pcl::PointXYZRGB>(nubesVisor_.front(), colours, "cloud", 0);
    visor_->addCoordinateSystem(1.0, cx, cy, cz, "reference", 0);
    visor_->registerKeyboardCallback(eventoTeclado, &visor_);
}

std::string LayerViewer::countText() const {
    char text[kTextBuffer];
    std::snprintf(text, sizeof text, "NPoints: %d", Access::npoints(object_));
    return text;
}

std::string LayerViewer::colourText() const {
    const auto& descriptions = Access::descripcion(object_);
    const char* description = static_cast<std::size_t>(capaActual) < descriptions.size()
                                  ? descriptions[static_cast<std::size_t>(capaActual)].c_str()
                                  : kNoDescription;
    char text[kTextBuffer];
    std::snprintf(text, sizeof text, "%s (%d/%d)", description, capaActual + 1,
                  static_cast<int>(Access::ncolores(object_)));
    return text;
}

void LayerViewer::redraw() { visor_->getRenderWindow()->Render(); }

void LayerViewer::serveRequest() {
    if (!pedirSiguienteCapa) return;
    capaActual = nextLayer(capaActual, Access::ncolores(object_));
    const CloudPtr& shown = nubesVisor_[static_cast<std::size_t>(capaActual)];
    pcl::visualization::PointCloudColorHandlerRGBField<pcl::PointXYZRGB> colours(shown);
    visor_->updatePointCloud<pcl::PointXYZRGB>(shown, colours, "cloud");
    if (Access::ncolores(object_) > 1) {
        visor_->updateText(countText(), 0, 20, "npoints");
        visor_->updateText(colourText(), 0, 40, "color");
    }
    pedirSiguienteCapa = false;
    // PCL 1.13 on VTK 9.1 would show the new layer only at the next event.
    redraw();
}

bool LayerViewer::pass(int pauseMs) {
    visor_->spinOnce(100, false);
    // spinOnce clears the stopped flag as it starts, so it is read right after.
    if (visor_->wasStopped()) return false;
    boost::this_thread::sleep_for(boost::chrono::milliseconds(pauseMs));  // an interruption point
    serveRequest();
    return true;
}

}  // namespace ornapcl

/*
 * Shows one coloured layer at a time in a PCL window and swaps it when the next one is requested.
 * The constructor copies the layers, builds the first view and registers the keyboard callback.
 * From then on pass() has to be called in a loop: it runs the window's events and then lets
 * serveRequest() act on a pending request. The current layer and the request are the globals
 * capaActual and pedirSiguienteCapa, so viewers alive together would share them.
 * drawBaselineTile() uses none of this state and draws into a window its caller owns.
 */
#include "baseline_viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <boost/thread/thread.hpp>
#include <vtkRenderWindow.h>

#include "text/messages_es.h"
#include "viewer/keyboard_control.h"
#include "viewer/viewer_keys.h"
#include "viewer/viewer_state.h"

namespace benchviewer {

using ornapcl::capaActual;
using ornapcl::pedirSiguienteCapa;

BaselineViewer::BaselineViewer(const ornapcl::ViewerInput& input)
    : visor_(new pcl::visualization::PCLVisualizer("", true)) {
    descriptions_ = input.descriptions;
    described_ = input.described;
    points_ = input.points;
    // Both globals outlive a viewer, so without this reset a new one would start on the last layer
    // of the one before.
    capaActual = 0;
    pedirSiguienteCapa = false;
    // A full copy of every layer shown: what made the earlier viewer's memory.
    for (std::uint32_t i = 0; i < described_; ++i)
        if (input.layers[i]) nubesVisor_.push_back(CloudPtr(new pcl::PointCloud<pcl::PointXYZRGB>(*input.layers[i])));
    visor_->setBackgroundColor(0.0, 0.0, 0.0, 0);
    // The axes stand at the middle of the bounding box: low.x -2 and high.x 6 give cx 2.
    const float cx = (input.low.x + input.high.x) * 0.5f;
    const float cy = (input.low.y + input.high.y) * 0.5f;
    const float cz = (input.low.z + input.high.z) * 0.5f;
    visor_->addText(countText(), 0, 20, "npoints", 0);
    if (described_ > 1) {
        visor_->addText(colourText(), 0, 40, "color", 0);
        visor_->addText(ornapcl::msg::kWindowKeys, 0, 60, "", 0);
    }
    // front() needs at least one non-null layer among the described ones.
    pcl::visualization::PointCloudColorHandlerRGBField<pcl::PointXYZRGB> colours(nubesVisor_.front());
    visor_->addPointCloud<pcl::PointXYZRGB>(nubesVisor_.front(), colours, "cloud", 0);
    visor_->addCoordinateSystem(1.0, cx, cy, cz, "reference", 0);
    // The callback receives the address of the member, not a copy of the pointer, so this object
    // must stay in place while the window can deliver keys.
    visor_->registerKeyboardCallback(ornapcl::eventoTeclado, &visor_);
}

std::string BaselineViewer::countText() const {
    char text[512];
    std::snprintf(text, sizeof text, ornapcl::msg::kWindowPoints, points_);
    return text;
}

std::string BaselineViewer::colourText() const {
    // A negative index turns into a huge unsigned one, so it too falls to the default text.
    const char* description = static_cast<std::size_t>(capaActual) < descriptions_.size()
                                  ? descriptions_[static_cast<std::size_t>(capaActual)].c_str()
                                  : ornapcl::msg::kWindowNoDescription;
    char text[512];
    std::snprintf(text, sizeof text, ornapcl::msg::kWindowLayer, description, capaActual + 1,
                  static_cast<int>(described_));
    return text;
}

void BaselineViewer::serveRequest() {
    if (!pedirSiguienteCapa) return;
    capaActual = ornapcl::nextLayer(capaActual, described_);
    const CloudPtr& shown = nubesVisor_[static_cast<std::size_t>(capaActual)];
    pcl::visualization::PointCloudColorHandlerRGBField<pcl::PointXYZRGB> colours(shown);
    visor_->updatePointCloud<pcl::PointXYZRGB>(shown, colours, "cloud");
    // The "color" text exists only when the constructor saw more than one layer.
    if (described_ > 1) {
        visor_->updateText(countText(), 0, 20, "npoints");
        visor_->updateText(colourText(), 0, 40, "color");
    }
    // The request is a flag, not a count: several requests before one pass advance a single layer.
    pedirSiguienteCapa = false;
    visor_->getRenderWindow()->Render();
}

bool BaselineViewer::pass(int pauseMs) {
    visor_->spinOnce(100, false);
    // Leaving here keeps serveRequest() from drawing into a window that was closed; false ends the
    // caller's loop.
    if (visor_->wasStopped()) return false;
    boost::this_thread::sleep_for(boost::chrono::milliseconds(pauseMs));
    serveRequest();
    return true;
}

void drawBaselineTile(pcl::visualization::PCLVisualizer& viewer,
                      const pcl::PointCloud<pcl::PointXYZRGB>::ConstPtr& layer, int pointSize) {
    using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;
    const auto finite = [](const pcl::PointXYZRGB& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    };
    // A layer with finite points throughout is shared, not copied.
    Cloud::ConstPtr points = layer;
    if (!std::all_of(layer->points.begin(), layer->points.end(), finite)) {
        Cloud::Ptr out(new Cloud);
        for (const pcl::PointXYZRGB& p : layer->points)
            if (finite(p)) out->push_back(p);
        points = out;
    }
    // PCL refuses to add a cloud under an id already in use, so the previous tile goes first.
    viewer.removePointCloud("layer");
    pcl::visualization::PointCloudColorHandlerRGBField<pcl::PointXYZRGB> colours(points);
    viewer.addPointCloud<pcl::PointXYZRGB>(points, colours, "layer");
    viewer.setPointCloudRenderingProperties(pcl::visualization::PCL_VISUALIZER_POINT_SIZE, pointSize, "layer");
    viewer.getRenderWindow()->Render();
}

}  // namespace benchviewer

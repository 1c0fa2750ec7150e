// The viewer and the snapshot drawing as they were before the layers shared
// their points: the baselines of orna_bench_viewer, kept here and nowhere
// else. The viewer copies every layer, switches with updatePointCloud and
// waits 100 ms between passes; a snapshot re-adds each tile's cloud.
#ifndef ORNA_BENCH_BASELINE_VIEWER_H
#define ORNA_BENCH_BASELINE_VIEWER_H

#include <cstdint>
#include <string>
#include <vector>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/visualization/pcl_visualizer.h>

#include "viewer/layer_viewer.h"

namespace benchviewer {

class BaselineViewer {
public:
    using CloudPtr = pcl::PointCloud<pcl::PointXYZRGB>::Ptr;

    explicit BaselineViewer(const ornapcl::ViewerInput& input);
    bool pass(int pauseMs = 100);
    pcl::visualization::PCLVisualizer::Ptr& window() { return visor_; }

private:
    void serveRequest();
    std::string countText() const;
    std::string colourText() const;

    std::vector<std::string> descriptions_;
    std::uint32_t described_ = 0;
    std::int32_t points_ = 0;
    pcl::visualization::PCLVisualizer::Ptr visor_;
    std::vector<CloudPtr> nubesVisor_;
};

// One tile of the earlier snapshot: the layer added as the window's cloud
// "layer" (its non-finite points dropped first), drawn once.
void drawBaselineTile(pcl::visualization::PCLVisualizer& viewer,
                      const pcl::PointCloud<pcl::PointXYZRGB>::ConstPtr& layer, int pointSize);

}  // namespace benchviewer

#endif

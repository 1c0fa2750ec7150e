// Room for a layer's points, reserved once for the points a file can hold.
#ifndef ORNAPCL_LAYER_STORAGE_H
#define ORNAPCL_LAYER_STORAGE_H

#include <cstddef>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

namespace ornapcl {

// Reserves room for `points` more points. A large layer asks the system for
// huge pages: filling hundreds of MiB page by page costs more than decoding them.
void reserveLayer(pcl::PointCloud<pcl::PointXYZRGB>::VectorType& points, std::size_t more);

}  // namespace ornapcl

#endif

// Which layers the window can draw over one set of points. The window puts
// a point where its float coordinates say, and leaves out a point with a
// coordinate that is not finite; so two layers have the same coordinates when
// they hold as many points and, point by point, either both are left out or
// both are drawn at equal coordinates (-0.0 equal to 0.0, as a position).
#ifndef ORNAPCL_SHARED_COORDINATES_H
#define ORNAPCL_SHARED_COORDINATES_H

#include <cstddef>
#include <functional>
#include <vector>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

namespace ornapcl {

bool sameCoordinates(const pcl::PointCloud<pcl::PointXYZRGB>& a, const pcl::PointCloud<pcl::PointXYZRGB>& b);

// For each layer, the first layer with the same coordinates (itself when no
// earlier one has them). A null layer counts as one of no points.
std::vector<std::size_t> coordinateOwners(const std::vector<const pcl::PointCloud<pcl::PointXYZRGB>*>& layers);

// The same for `layers` layers, with `same(a, b)` (a < b) telling whether two
// have the same coordinates: a caller that compared some pairs already.
std::vector<std::size_t> coordinateOwners(std::size_t layers,
                                          const std::function<bool(std::size_t, std::size_t)>& same);

}  // namespace ornapcl

#endif

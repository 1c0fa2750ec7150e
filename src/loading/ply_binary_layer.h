// Binary PLY files into a layer, through PCL's PLY reader.
#ifndef ORNAPCL_PLY_BINARY_LAYER_H
#define ORNAPCL_PLY_BINARY_LAYER_H

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

namespace ornapcl {

// Replaces the points of `layer` by the vertices of the binary PLY file at
// `path`, read with pcl::PLYReader. Coordinates of any numeric type become
// floats. A file that PCL cannot read safely is not handed to it; when the file
// is refused or the read fails, the layer is left holding `declaredVertices`
// default points, capped by what the file's payload could hold.
void readBinaryLayer(const char* path, int declaredVertices, pcl::PointCloud<pcl::PointXYZRGB>& layer);

}  // namespace ornapcl

#endif

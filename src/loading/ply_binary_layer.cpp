#include "ply_binary_layer.h"

#include <exception>

#include <pcl/io/ply_io.h>

namespace ornapcl {

void readBinaryLayer(const char* path, int declaredVertices, pcl::PointCloud<pcl::PointXYZRGB>& layer) {
    layer = pcl::PointCloud<pcl::PointXYZRGB>(static_cast<std::uint32_t>(declaredVertices), 1);
    try {
        pcl::PLYReader reader;
        reader.read(path, layer, 0);
    } catch (const std::exception&) {
    }
}

}  // namespace ornapcl

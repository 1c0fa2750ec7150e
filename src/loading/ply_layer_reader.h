// One PLY file read as one layer, apart from the object it joins: the path
// constructor reads several at once and appends them in order.
#ifndef ORNAPCL_PLY_LAYER_READER_H
#define ORNAPCL_PLY_LAYER_READER_H

#include <string_view>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "platform/byte_source.h"

namespace ornapcl {

struct PlyLayerRead {
    pcl::PointCloud<pcl::PointXYZRGB>::Ptr cloud;  // never null; carries its LayerFacts
    bool binary = false;                           // what esBinario becomes
    bool untagged = false;                         // the points read become npoints
    int pointsRead = 0;
    pcl::PointXYZRGB minimum;  // the layer's bounding box
    pcl::PointXYZRGB maximum;
};

// Reads the PLY file at `path`, opened once; the tag rules see `tagPath`.
// Prints what the layer reader prints, through the message sink, "No puntos
// leidos" included.
PlyLayerRead readPlyLayer(const char* path, std::string_view tagPath, bool multiLayer);

// The same from any byte source; `file` is what the layer's facts name.
PlyLayerRead readPlyLayer(platform::ByteSource& source, const char* file, std::string_view tagPath, bool multiLayer);

}  // namespace ornapcl

#endif

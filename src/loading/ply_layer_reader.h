// One PLY file read as one layer, apart from the object it joins: the path
// constructor reads several at once and appends them in order.
#ifndef ORNAPCL_PLY_LAYER_READER_H
#define ORNAPCL_PLY_LAYER_READER_H

#include <string_view>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "loading/chunked_layer.h"
#include "loading/coordinate_shift.h"
#include "platform/byte_source.h"

namespace ornapcl {

struct PlyLayerRead {
    pcl::PointCloud<pcl::PointXYZRGB>::Ptr cloud;  // never null; carries its LayerFacts
    bool binary = false;                           // what esBinario becomes
    bool untagged = false;                         // the points read become npoints
    int pointsRead = 0;
    pcl::PointXYZRGB minimum;  // the layer's bounding box, as pcl::getMinMax3D gives it
    pcl::PointXYZRGB maximum;
};

// Reads the PLY file at `path`, opened once; the tag rules see `tagPath`.
// Prints what the layer reader prints, through the message sink, "No puntos
// leidos" included. The layer holds its coordinates less `shift`, which its
// facts keep, with the box of its finite points. `reading` says on which
// threads; they print nothing.
PlyLayerRead readPlyLayer(const char* path, std::string_view tagPath, bool multiLayer, const Shift& shift = {},
                          const DataReading& reading = {});

// The same from any byte source; `file` is what the layer's facts name.
PlyLayerRead readPlyLayer(platform::ByteSource& source, const char* file, std::string_view tagPath, bool multiLayer,
                          const Shift& shift = {}, const DataReading& reading = {});

// What leerFicheroPLY_PCL reads: the file at `path`, tagged by that path,
// without a shift, on as many threads as an opening takes by default.
PlyLayerRead readLayerFile(const char* path, bool multiLayer);

// The coordinates of the file's first vertex, in double as the file holds them,
// read as readPlyLayer reads them; false when it holds none. Prints nothing.
bool readFirstVertex(platform::ByteSource& source, double xyz[3]);
bool readFirstVertex(const char* path, double xyz[3]);

}  // namespace ornapcl

#endif

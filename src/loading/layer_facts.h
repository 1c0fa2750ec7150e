// What the object knows of a layer beyond its points: the file it came from
// and that file's header. The facts travel inside the cloud's shared_ptr
// deleter, so copies of the object share them with the cloud and the class
// layout stays as it is.
#ifndef ORNAPCL_LAYER_FACTS_H
#define ORNAPCL_LAYER_FACTS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "ORNA_TOOL_PCL.h"

namespace ornapcl {

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

struct LayerFacts {
    std::string file;  // the path read
    TORVEN_PCL::LayerFormat format = TORVEN_PCL::LayerFormat::unknown;
    std::int64_t declaredVertices = 0;
    std::int64_t pointsRead = 0;
    std::vector<TORVEN_PCL::LayerProperty> properties;  // of the vertex element
    int intensityProperty = -1;                         // the one of them read as the layer's intensity
    // Why the layer is not what its file holds, in English, naming the file's
    // problem; empty when the layer was read as the file says.
    std::string error;
    double shift[3] = {0.0, 0.0, 0.0};  // subtracted from x, y, z before they became floats
    // The box of the points whose x, y and z are all finite, taken as they were read.
    bool hasBox = false;
    float low[3] = {0.0f, 0.0f, 0.0f};
    float high[3] = {0.0f, 0.0f, 0.0f};
};

// Shares `cloud` with `facts` attached.
Cloud::Ptr withFacts(std::unique_ptr<Cloud> cloud, LayerFacts facts);

// The facts attached by withFacts, or nullptr (a marker layer, a host's own cloud).
const LayerFacts* factsOf(const Cloud::ConstPtr& cloud);

}  // namespace ornapcl

#endif

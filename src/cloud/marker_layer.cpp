// The marker layer: the base layer's points in one flat red.
#include <cstdio>
#include <memory>

#include "ORNA_TOOL_PCL.h"
#include "platform/messages.h"

namespace TORVEN_PCL {

void PointCloudWrapper::procesar() {
    if (nubes.empty()) {
        ornapcl::say("\nERROR procesar: el objeto no tiene capas");
        return;
    }
    // Always a copy of layer 0, never of an earlier marker.
    auto marker = std::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>(*nubes[0]);
    for (auto& point : marker->points) {
        point.r = 255;
        point.g = 0;
        point.b = 0;
    }
    nubes.push_back(marker);  // the object changes only once the copy exists
    ++ncolores;
}

}  // namespace TORVEN_PCL

#include "loading/ply_values.h"

#include <cmath>

namespace ornapcl {
namespace {

float heldIntensity(const pcl::PointXYZRGB& point) {
    float value;
    std::memcpy(&value, &point.rgba, sizeof value);
    return value;
}

}  // namespace

void greysOverTheirRange(pcl::PointXYZRGB* points, std::size_t count) {
    float minimum = INFINITY, maximum = -INFINITY;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = heldIntensity(points[i]);
        if (!std::isfinite(v)) continue;
        minimum = std::fmin(minimum, v);
        maximum = std::fmax(maximum, v);
    }
    for (std::size_t i = 0; i < count; ++i) {
        pcl::PointXYZRGB& p = points[i];
        p.r = p.g = p.b = rangeGreyByte(heldIntensity(p), minimum, maximum);
        p.a = 255;
    }
}

}  // namespace ornapcl

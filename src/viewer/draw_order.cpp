#include "viewer/draw_order.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ornapcl {
namespace {

// A 64-bit mix of the index (splitmix64's finaliser): neighbouring indices
// land far apart, so the subset is spread evenly over a scan's rows.
std::uint64_t mixed(std::uint64_t i) {
    i += 0x9E3779B97F4A7C15ull;
    i = (i ^ (i >> 30)) * 0xBF58476D1CE4E5B9ull;
    i = (i ^ (i >> 27)) * 0x94D049BB133111EBull;
    return i ^ (i >> 31);
}

}  // namespace

bool drawnPoint(const pcl::PointXYZRGB& point) {
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

DrawOrder drawOrder(const pcl::PointCloud<pcl::PointXYZRGB>& layer, std::size_t budget) {
    // Indices are signed 32-bit in the layer model: a larger layer draws its first 2^31 - 1 points.
    const std::size_t count =
        std::min(layer.points.size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < count; ++i) drawn += drawnPoint(layer.points[i]);
    DrawOrder order;
    order.ids.reserve(drawn);
    if (budget >= drawn) {
        for (std::size_t i = 0; i < count; ++i)
            if (drawnPoint(layer.points[i])) order.ids.push_back(static_cast<std::int32_t>(i));
        order.budgetPoints = drawn;
        return order;
    }
    // budget < drawn, so the fraction is below 1 and the threshold below 2^64.
    const auto threshold =
        static_cast<std::uint64_t>(std::ldexp(static_cast<double>(budget) / static_cast<double>(drawn), 64));
    const auto inSubset = [&](std::size_t i) { return mixed(i) < threshold; };
    for (std::size_t i = 0; i < count; ++i)
        if (drawnPoint(layer.points[i]) && inSubset(i)) order.ids.push_back(static_cast<std::int32_t>(i));
    order.budgetPoints = order.ids.size();
    for (std::size_t i = 0; i < count; ++i)
        if (drawnPoint(layer.points[i]) && !inSubset(i)) order.ids.push_back(static_cast<std::int32_t>(i));
    return order;
}

std::vector<std::size_t> stepEnds(const DrawOrder& order, std::size_t stepPoints) {
    std::vector<std::size_t> ends;
    const std::size_t total = order.ids.size();
    if (total == 0) return ends;
    const std::size_t step = std::max<std::size_t>(stepPoints, 1);
    std::size_t end = order.budgetPoints;
    // A subset left empty by the hash still gives a first step: the first frame then draws nothing.
    ends.push_back(end);
    while (end < total) {
        end += std::min(step, total - end);
        ends.push_back(end);
    }
    return ends;
}

}  // namespace ornapcl

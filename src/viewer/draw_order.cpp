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

// Indices are signed 32-bit in the layer model: a larger layer draws its first 2^31 - 1 points.
std::size_t indexed(const pcl::PointCloud<pcl::PointXYZRGB>& layer) {
    return std::min(layer.points.size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
}

DrawOrder orderOf(const pcl::PointCloud<pcl::PointXYZRGB>& layer, const DrawSettings* settings, std::size_t budget,
                  const Parallel& parallel) {
    const Parts parts(indexed(layer));
    // Three passes over the parts: the points drawn, the subset (its share
    // needs the total drawn), then the ids, each part's where the counts put them.
    std::vector<std::size_t> drawn(parts.parts, 0), subset(parts.parts, 0);
    parallel(parts.parts, [&](std::size_t k) {
        for (std::size_t i = parts.begin(k); i < parts.begin(k + 1); ++i) drawn[k] += drawnPoint(layer.points[i]);
    });
    std::size_t total = 0;
    for (const std::size_t d : drawn) total += d;
    if (settings) budget = budgetFor(total, *settings);
    // A budget of every point drawn takes them all; below it the fraction is under 1, the threshold under 2^64.
    const bool all = budget >= total;
    const auto threshold =
        all ? std::uint64_t{0}
            : static_cast<std::uint64_t>(std::ldexp(static_cast<double>(budget) / static_cast<double>(total), 64));
    const auto inSubset = [&](std::size_t i) { return all || mixed(i) < threshold; };
    parallel(parts.parts, [&](std::size_t k) {
        for (std::size_t i = parts.begin(k); i < parts.begin(k + 1); ++i)
            subset[k] += drawnPoint(layer.points[i]) && inSubset(i);
    });
    DrawOrder order;
    order.ids.resize(total);
    std::vector<std::size_t> subsetAt(parts.parts, 0), restAt(parts.parts, 0);
    for (std::size_t k = 0; k < parts.parts; ++k) order.budgetPoints += subset[k];
    for (std::size_t k = 1; k < parts.parts; ++k) {
        subsetAt[k] = subsetAt[k - 1] + subset[k - 1];
        restAt[k] = restAt[k - 1] + drawn[k - 1] - subset[k - 1];
    }
    parallel(parts.parts, [&](std::size_t k) {
        std::int32_t* inside = order.ids.data() + subsetAt[k];
        std::int32_t* outside = order.ids.data() + order.budgetPoints + restAt[k];
        for (std::size_t i = parts.begin(k); i < parts.begin(k + 1); ++i)
            if (drawnPoint(layer.points[i])) *(inSubset(i) ? inside : outside)++ = static_cast<std::int32_t>(i);
    });
    return order;
}

}  // namespace

Parts::Parts(std::size_t points, std::size_t least)
    : count(points), parts(std::min<std::size_t>(64, (points + least - 1) / std::max<std::size_t>(least, 1))) {}

std::size_t budgetFor(std::size_t drawnPoints, const DrawSettings& settings) {
    return std::min(settings.budget, std::max(settings.smallest, drawnPoints / 10));
}

bool drawnPoint(const pcl::PointXYZRGB& point) {
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

DrawOrder drawOrder(const pcl::PointCloud<pcl::PointXYZRGB>& layer, std::size_t budget) {
    return orderOf(layer, nullptr, budget, oneByOne);
}

DrawOrder drawOrder(const pcl::PointCloud<pcl::PointXYZRGB>& layer, const DrawSettings& settings,
                    const Parallel& parallel) {
    return orderOf(layer, &settings, 0, parallel);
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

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

// The round of a subset point: where its hash falls in the subset's range of
// hashes, cut into rounds of `width`.
std::size_t roundOf(std::uint64_t hash, std::uint64_t width, std::size_t rounds) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(hash / width, rounds - 1));
}

DrawOrder orderOf(const pcl::PointCloud<pcl::PointXYZRGB>& layer, const DrawSettings* settings, std::size_t budget,
                  std::size_t rounds, const Parallel& parallel) {
    const Parts parts(indexed(layer));
    // Three passes over the parts: the points drawn; the subset's rounds (the
    // subset's share needs the total drawn); then the ids, each part's where
    // the counts put them.
    std::vector<std::size_t> drawn(parts.parts, 0);
    parallel(parts.parts, [&](std::size_t k) {
        for (std::size_t i = parts.begin(k); i < parts.begin(k + 1); ++i) drawn[k] += drawnPoint(layer.points[i]);
    });
    std::size_t total = 0;
    for (const std::size_t d : drawn) total += d;
    if (settings) {
        budget = budgetFor(total, *settings);
        const std::size_t step = std::max<std::size_t>(settings->stepPoints, 1);
        rounds = (std::min(budget, total) + step - 1) / step;
    }
    rounds = std::max<std::size_t>(rounds, 1);
    // A budget of every point drawn takes them all (threshold 0 then stands for 2^64);
    // below it the fraction is under 1, the threshold under 2^64.
    const bool all = budget >= total;
    const auto threshold =
        all ? std::uint64_t{0}
            : static_cast<std::uint64_t>(std::ldexp(static_cast<double>(budget) / static_cast<double>(total), 64));
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t width = !all          ? std::max<std::uint64_t>(threshold / rounds, 1)
                                : rounds == 1 ? kLast
                                              : kLast / rounds + 1;
    constexpr std::size_t kRest = static_cast<std::size_t>(-1);
    const auto placeOf = [&](std::size_t i) {
        const std::uint64_t hash = mixed(i);
        return all || hash < threshold ? roundOf(hash, width, rounds) : kRest;
    };
    // counts[k][r]: the points of part k in round r; counts[k][rounds]: in the rest.
    std::vector<std::vector<std::size_t>> counts(parts.parts, std::vector<std::size_t>(rounds + 1, 0));
    parallel(parts.parts, [&](std::size_t k) {
        for (std::size_t i = parts.begin(k); i < parts.begin(k + 1); ++i)
            if (drawnPoint(layer.points[i])) {
                const std::size_t place = placeOf(i);
                ++counts[k][place == kRest ? rounds : place];
            }
    });
    // Where each part's points of each round (and of the rest) go.
    std::vector<std::vector<std::size_t>> at(parts.parts, std::vector<std::size_t>(rounds + 1, 0));
    DrawOrder order;
    std::size_t next = 0;
    for (std::size_t r = 0; r <= rounds; ++r) {
        for (std::size_t k = 0; k < parts.parts; ++k) {
            at[k][r] = next;
            next += counts[k][r];
        }
        if (r < rounds) order.roundEnds.push_back(next);
    }
    order.budgetPoints = order.roundEnds.back();
    if (order.budgetPoints == 0) order.roundEnds.clear();
    order.ids.resize(total);
    parallel(parts.parts, [&](std::size_t k) {
        std::vector<std::size_t> to = at[k];
        for (std::size_t i = parts.begin(k); i < parts.begin(k + 1); ++i)
            if (drawnPoint(layer.points[i])) {
                const std::size_t place = placeOf(i);
                order.ids[to[place == kRest ? rounds : place]++] = static_cast<std::int32_t>(i);
            }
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

DrawOrder drawOrder(const pcl::PointCloud<pcl::PointXYZRGB>& layer, std::size_t budget, std::size_t rounds) {
    return orderOf(layer, nullptr, budget, rounds, oneByOne);
}

DrawOrder drawOrder(const pcl::PointCloud<pcl::PointXYZRGB>& layer, const DrawSettings& settings,
                    const Parallel& parallel) {
    return orderOf(layer, &settings, 0, 1, parallel);
}

std::vector<std::size_t> stepEnds(const DrawOrder& order, std::size_t stepPoints) {
    std::vector<std::size_t> ends = order.roundEnds;
    const std::size_t total = order.ids.size();
    const std::size_t step = std::max<std::size_t>(stepPoints, 1);
    for (std::size_t end = order.budgetPoints; end < total;) {
        end += std::min(step, total - end);
        ends.push_back(end);
    }
    return ends;
}

std::size_t stepsWithin(double frameSeconds, double secondsPerPoint, std::size_t stepPoints) {
    if (!(frameSeconds > 0)) return 1;
    if (!(secondsPerPoint > 0)) return static_cast<std::size_t>(-1);
    const double steps = frameSeconds / (secondsPerPoint * static_cast<double>(std::max<std::size_t>(stepPoints, 1)));
    return steps >= 1e15 ? static_cast<std::size_t>(1e15) : std::max<std::size_t>(1, static_cast<std::size_t>(steps));
}

}  // namespace ornapcl

// Which points of a layer the window draws, and in what order: a stable
// random subset of about `budget` points first (all that is drawn while the
// camera moves), then every other point in file order, in steps of at most
// `stepPoints`. A point with a coordinate that is not finite is never drawn.
#ifndef ORNAPCL_DRAW_ORDER_H
#define ORNAPCL_DRAW_ORDER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "viewer/tasks.h"

namespace ornapcl {

struct DrawSettings {
    // The points of a moving frame, and of a large layer's first frame: a
    // tenth of the points drawn, as the renderer's own level of detail takes
    // them, but at least `smallest` and at most `budget`.
    std::size_t budget = 500000;
    std::size_t smallest = 50000;
    std::size_t stepPoints = 500000;  // points each later frame adds until the layer is whole
};

std::size_t budgetFor(std::size_t drawnPoints, const DrawSettings& settings);

struct DrawOrder {
    std::vector<std::int32_t> ids;  // point indices, ascending within the subset and within the rest
    std::size_t budgetPoints = 0;   // ids[0, budgetPoints) is the subset
};

// The subset holds point i when a hash of i falls below budget / (points
// drawn): it depends only on the indices, the count drawn and the budget, so
// layers of the same points get the same subset, frame after frame. A budget
// of at least the points drawn takes them all.
DrawOrder drawOrder(const pcl::PointCloud<pcl::PointXYZRGB>& layer, std::size_t budget);

// The points drawn, budgeted by `settings`; `parallel` runs its parts (the
// order is the same however they run).
DrawOrder drawOrder(const pcl::PointCloud<pcl::PointXYZRGB>& layer, const DrawSettings& settings,
                    const Parallel& parallel = oneByOne);

// Splits `count` points into parts of at least `least` for tasks to share: part k is [begin(k), begin(k + 1)).
struct Parts {
    std::size_t count = 0, parts = 0;
    Parts(std::size_t points, std::size_t least = 1 << 16);
    std::size_t begin(std::size_t k) const { return count * k / parts; }
};

// Where each step of the drawing ends in `ids`: the subset first, then at
// most `stepPoints` more a step. No steps when nothing is drawn.
std::vector<std::size_t> stepEnds(const DrawOrder& order, std::size_t stepPoints);

// Whether the window draws the point: all three coordinates finite.
bool drawnPoint(const pcl::PointXYZRGB& point);

}  // namespace ornapcl

#endif

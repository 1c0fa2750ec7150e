// Which points of a layer the window draws, and in what order: a stable
// random subset of about `budget` points first (all that is drawn while the
// camera moves), then every other point in file order. Both are cut into
// steps of about `stepPoints`, which frames draw whole: the subset into rounds,
// each itself a random share of it, so that a frame that draws only its first
// rounds still draws points from everywhere. A point with a coordinate that
// is not finite is never drawn.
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
    std::size_t stepPoints = 100000;  // the points of a step
    // What a frame may take: it draws as many steps as the last frames say
    // fit, at least one. A frame that starts over (and every frame while the
    // camera moves) draws no more than the subset, in up to `frameSeconds`;
    // a frame that adds to the picture takes up to `stepSeconds`, short, so
    // that a key pressed meanwhile waits little. 0: one step a frame.
    double frameSeconds = 0.1;
    double stepSeconds = 0.05;
};

std::size_t budgetFor(std::size_t drawnPoints, const DrawSettings& settings);

// Where the window puts a point: (coordinate - centre) * scale, taken in
// double, as a float; as the layer holds it by default. Pictures of huge
// coordinates are drawn nearer the origin, where floats are fine.
struct Placement {
    double centre[3] = {0, 0, 0};
    double scale = 1.0;
    float at(float value, int axis) const { return static_cast<float>((value - centre[axis]) * scale); }
};

struct DrawOrder {
    // Point indices: the subset's rounds one after another, then the rest;
    // each round and the rest in file order.
    std::vector<std::int32_t> ids;
    std::size_t budgetPoints = 0;        // ids[0, budgetPoints) is the subset
    std::vector<std::size_t> roundEnds;  // where each round ends in ids; none for an empty subset
};

// The subset holds point i when a hash of i falls below budget / (points
// drawn), and its round is where in that range the hash falls: it depends
// only on the indices, the count drawn, the budget and the rounds, so layers
// of the same points get the same subset, frame after frame. A budget of at
// least the points drawn takes them all.
DrawOrder drawOrder(const pcl::PointCloud<pcl::PointXYZRGB>& layer, std::size_t budget, std::size_t rounds = 1);

// The points drawn, budgeted by `settings`, in rounds of about its step;
// `parallel` runs its parts (the order is the same however they run).
DrawOrder drawOrder(const pcl::PointCloud<pcl::PointXYZRGB>& layer, const DrawSettings& settings,
                    const Parallel& parallel = oneByOne);

// Splits `count` points into parts of at least `least` for tasks to share: part k is [begin(k), begin(k + 1)).
struct Parts {
    std::size_t count = 0, parts = 0;
    Parts(std::size_t points, std::size_t least = 1 << 16);
    std::size_t begin(std::size_t k) const { return count * k / parts; }
};

// Where each step ends in `ids`: the subset's rounds, then at most
// `stepPoints` more a step. No steps when nothing is drawn.
std::vector<std::size_t> stepEnds(const DrawOrder& order, std::size_t stepPoints);

// How many steps of `stepPoints` fit in `frameSeconds` at `secondsPerPoint`
// (as the last frames went): at least one; every one while nothing is known
// yet; one when frames are not timed.
std::size_t stepsWithin(double frameSeconds, double secondsPerPoint, std::size_t stepPoints);

// Whether the window draws the point: all three coordinates finite.
bool drawnPoint(const pcl::PointXYZRGB& point);

}  // namespace ornapcl

#endif

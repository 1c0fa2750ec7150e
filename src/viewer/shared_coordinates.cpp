#include "viewer/shared_coordinates.h"

#include <cstring>

#include "viewer/draw_order.h"

namespace ornapcl {
namespace {

bool samePosition(const pcl::PointXYZRGB& p, const pcl::PointXYZRGB& q) {
    // Equal bytes are the common case (layers read from one scan); the rule below decides the rest.
    if (std::memcmp(&p.x, &q.x, 3 * sizeof(float)) == 0) return true;
    const bool drawn = drawnPoint(p);
    if (drawn != drawnPoint(q)) return false;
    return !drawn || (p.x == q.x && p.y == q.y && p.z == q.z);
}

const pcl::PointCloud<pcl::PointXYZRGB>& orEmpty(const pcl::PointCloud<pcl::PointXYZRGB>* layer) {
    static const pcl::PointCloud<pcl::PointXYZRGB> empty;
    return layer ? *layer : empty;
}

}  // namespace

bool sameCoordinates(const pcl::PointCloud<pcl::PointXYZRGB>& a, const pcl::PointCloud<pcl::PointXYZRGB>& b) {
    if (&a == &b) return true;
    if (a.points.size() != b.points.size()) return false;
    for (std::size_t i = 0; i < a.points.size(); ++i)
        if (!samePosition(a.points[i], b.points[i])) return false;
    return true;
}

std::vector<std::size_t> coordinateOwners(const std::vector<const pcl::PointCloud<pcl::PointXYZRGB>*>& layers) {
    return coordinateOwners(layers.size(), [&](std::size_t a, std::size_t b) {
        return sameCoordinates(orEmpty(layers[a]), orEmpty(layers[b]));
    });
}

std::vector<std::size_t> coordinateOwners(std::size_t layers,
                                          const std::function<bool(std::size_t, std::size_t)>& same) {
    std::vector<std::size_t> owners(layers);
    std::vector<std::size_t> distinct;  // the owners met so far
    for (std::size_t i = 0; i < layers; ++i) {
        owners[i] = i;
        for (const std::size_t owner : distinct)
            if (same(owner, i)) {
                owners[i] = owner;
                break;
            }
        if (owners[i] == i) distinct.push_back(i);
    }
    return owners;
}

}  // namespace ornapcl

#include "layer_storage.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ornapcl {

void reserveLayer(pcl::PointCloud<pcl::PointXYZRGB>::VectorType& points, std::size_t more) {
    points.reserve(points.size() + more);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const std::size_t bytes = points.capacity() * sizeof(pcl::PointXYZRGB);
    if (bytes < 4 * kHuge) return;
    // Only the whole huge pages inside the buffer, and only a hint: a refusal changes nothing.
    const auto begin = (reinterpret_cast<std::uintptr_t>(points.data()) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(points.data()) + bytes) & ~(kHuge - 1);
    // An address rounded to a page boundary is an integer made back into a pointer.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // NOLINT(performance-no-int-to-ptr)
#endif
}

}  // namespace ornapcl

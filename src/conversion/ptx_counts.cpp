#include "conversion/ptx_counts.h"

#include <limits>

namespace ornapcl {

std::int64_t declaredPointCount(double columns, double rows) {
    const double product = rows * columns;
    if (!(product >= 1.0)) return 0;
    if (product >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(product);
}

}  // namespace ornapcl

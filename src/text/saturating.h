// Sums and products of sizes and counts that stop at the type's top instead of wrapping: a count
// read from a file can be anything, and a wrapped total would pass a bound it should fail.
#ifndef ORNAPCL_SATURATING_H
#define ORNAPCL_SATURATING_H

#include <cstdint>
#include <limits>

namespace ornapcl {

inline std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// For counts, which are never negative.
inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    return a > most - b ? most : a + b;
}

inline std::uint64_t saturatingMul(std::uint64_t a, std::uint64_t b) {
    return a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a ? std::numeric_limits<std::uint64_t>::max()
                                                                       : a * b;
}

}  // namespace ornapcl

#endif

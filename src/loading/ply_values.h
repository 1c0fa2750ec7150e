// How a file's numbers become a point's colour bytes: one rule for ASCII
// tokens and for binary channels that are not uchar.
#ifndef ORNAPCL_PLY_VALUES_H
#define ORNAPCL_PLY_VALUES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <pcl/point_types.h>

#include "text/number_parse.h"

namespace ornapcl {

// A colour channel: the low byte of the value truncated toward zero.
inline std::uint8_t channelByte(double value) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(truncateToInt(value)) & 0xFFu);
}

// The grey of an intensity v (as float): the channel rule applied to v * 255.
inline std::uint8_t greyByte(float intensity) { return channelByte(static_cast<double>(intensity) * 255.0); }

// The grey of a raw intensity v over a layer's range: (v - minimum) /
// (maximum - minimum) * 255 in double, by the channel rule (so 0 for NaN and
// the infinities). A range of one value has no contrast to show: 128, the grey
// of a layer without shading.
inline std::uint8_t rangeGreyByte(float v, float minimum, float maximum) {
    if (!(minimum < maximum)) return 128;
    const double span = static_cast<double>(maximum) - static_cast<double>(minimum);
    return channelByte((static_cast<double>(v) - static_cast<double>(minimum)) / span * 255.0);
}

// Raw intensities are shown over the layer's own range, known only once every
// point is read: a point carries its value (as float) in its colour word until
// greysOverTheirRange puts the grey there.
inline void holdIntensity(float value, pcl::PointXYZRGB& point) { std::memcpy(&point.rgba, &value, sizeof value); }

// Replaces the values held by `count` points by their greys (rangeGreyByte over
// the minimum and maximum of the finite ones), alpha 255.
void greysOverTheirRange(pcl::PointXYZRGB* points, std::size_t count);

}  // namespace ornapcl

#endif

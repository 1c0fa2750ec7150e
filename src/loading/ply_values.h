// How a file's numbers become a point's colour bytes: one rule for ASCII
// tokens and for binary channels that are not uchar.
#ifndef ORNAPCL_PLY_VALUES_H
#define ORNAPCL_PLY_VALUES_H

#include <cstdint>

#include "text/number_parse.h"

namespace ornapcl {

// A colour channel: the low byte of the value truncated toward zero.
inline std::uint8_t channelByte(double value) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(truncateToInt(value)) & 0xFFu);
}

// The grey of an intensity v (as float): the channel rule applied to v * 255.
inline std::uint8_t greyByte(float intensity) { return channelByte(static_cast<double>(intensity) * 255.0); }

}  // namespace ornapcl

#endif

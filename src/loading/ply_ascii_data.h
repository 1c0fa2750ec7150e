// One ASCII PLY data line into one point.
#ifndef ORNAPCL_PLY_ASCII_DATA_H
#define ORNAPCL_PLY_ASCII_DATA_H

#include <string_view>

#include <pcl/point_types.h>

namespace ornapcl {

// Sets x, y, z (tokens 0..2) and red, green, blue of `point`, never its alpha.
// With colourIndex k != -1 the colours are tokens k+2..k+4 (low byte of the
// truncated value); else with intensityIndex i != -1 all three are the low
// byte of token i+2 times 255; else 128. Missing tokens read as 0.
void parseDataLine(std::string_view line, int colourIndex, int intensityIndex, pcl::PointXYZRGB& point);

}  // namespace ornapcl

#endif

#include "ply_ascii_data.h"

#include <cstdint>

#include "number_parse.h"

namespace ornapcl {
namespace {

std::uint8_t lowByte(int value) { return static_cast<std::uint8_t>(static_cast<unsigned>(value) & 0xFFu); }

const char* tokenEnd(const char* p, const char* end) {
    while (p != end && *p != ' ') ++p;
    return p;
}

// The value of the token at `p` by atof, and the blank or line end after it.
// Plain decimals are read in the same pass that finds the token's end.
inline const char* readToken(const char* p, const char* end, double& value) {
    if (const char* stop = parseSimpleDecimal(p, end, value)) return tokenEnd(stop, end);
    const char* const last = tokenEnd(p, end);
    value = parseAtof(std::string_view(p, static_cast<std::size_t>(last - p)));
    return last;
}

}  // namespace

void parseDataLine(std::string_view line, int colourIndex, int intensityIndex, pcl::PointXYZRGB& point) {
    // Token positions are computed in 64 bits: the indexes come from the file.
    const long long colourFirst = colourIndex != -1 ? static_cast<long long>(colourIndex) + 2 : -1;
    const long long intensityAt = colourIndex == -1 && intensityIndex != -1 ? static_cast<long long>(intensityIndex) + 2 : -1;
    long long last = 2;
    if (colourFirst >= 0) last = colourFirst + 2;
    else if (intensityAt >= 0) last = intensityAt;

    double coord[3] = {0.0, 0.0, 0.0};
    double colour[3] = {0.0, 0.0, 0.0};
    double intensity = 0.0;

    const char* p = line.data();
    const char* const end = p + line.size();
    for (long long index = 0; index <= last; ++index) {
        const bool wanted = index <= 2 || (colourFirst >= 0 && index >= colourFirst) || index == intensityAt;
        const char* stop;
        if (wanted) {
            // A header with "blue" or "Intensity" before any "z" line makes a
            // colour token share its column with a coordinate.
            double value = 0.0;
            stop = readToken(p, end, value);
            if (index <= 2) coord[index] = value;
            if (colourFirst >= 0 && index >= colourFirst) colour[index - colourFirst] = value;
            if (index == intensityAt) intensity = value;
        } else {
            stop = tokenEnd(p, end);
        }
        if (stop == end) break;  // the line has no more tokens: the rest read as 0
        p = stop + 1;
    }

    point.x = narrowToFloat(coord[0]);
    point.y = narrowToFloat(coord[1]);
    point.z = narrowToFloat(coord[2]);
    if (colourFirst >= 0) {
        point.r = lowByte(truncateToInt(colour[0]));
        point.g = lowByte(truncateToInt(colour[1]));
        point.b = lowByte(truncateToInt(colour[2]));
    } else if (intensityAt >= 0) {
        const float v = narrowToFloat(intensity);
        const std::uint8_t grey = lowByte(truncateToInt(static_cast<double>(v) * 255.0));
        point.r = point.g = point.b = grey;
    } else {
        point.r = point.g = point.b = 128;
    }
}

}  // namespace ornapcl

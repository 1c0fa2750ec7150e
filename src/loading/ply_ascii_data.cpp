#include "ply_ascii_data.h"

#include <cstdint>

#include "number_parse.h"

namespace ornapcl {
namespace {

std::uint8_t lowByte(int value) { return static_cast<std::uint8_t>(static_cast<unsigned>(value) & 0xFFu); }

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
        const char* tokenEnd = p;
        while (tokenEnd != end && *tokenEnd != ' ') ++tokenEnd;
        const bool wanted = index <= 2 || (colourFirst >= 0 && index >= colourFirst) || index == intensityAt;
        if (wanted) {
            const double value = parseAtof(std::string_view(p, static_cast<std::size_t>(tokenEnd - p)));
            if (index <= 2) coord[index] = value;
            if (colourFirst >= 0 && index >= colourFirst && index <= colourFirst + 2) colour[index - colourFirst] = value;
            if (index == intensityAt) intensity = value;
        }
        if (tokenEnd == end) break;  // the line has no more tokens: the rest read as 0
        p = tokenEnd + 1;
    }

    point.x = static_cast<float>(coord[0]);
    point.y = static_cast<float>(coord[1]);
    point.z = static_cast<float>(coord[2]);
    if (colourFirst >= 0) {
        point.r = lowByte(truncateToInt(colour[0]));
        point.g = lowByte(truncateToInt(colour[1]));
        point.b = lowByte(truncateToInt(colour[2]));
    } else if (intensityAt >= 0) {
        const float v = static_cast<float>(intensity);
        const std::uint8_t grey = lowByte(truncateToInt(static_cast<double>(v) * 255.0));
        point.r = point.g = point.b = grey;
    } else {
        point.r = point.g = point.b = 128;
    }
}

}  // namespace ornapcl

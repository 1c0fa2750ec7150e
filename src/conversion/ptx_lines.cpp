#include "conversion/ptx_lines.h"

#include <cmath>

#include "conversion/colour_ramp.h"
#include "loading/number_parse.h"
#include "loading/text_tokens.h"

namespace ornapcl {

int declaredPointCount(double columns, double rows) {
    const double product = rows * columns;
    if (!(product >= 0.0 && product < 2147483648.0)) return 0;
    return static_cast<int>(product);
}

PtxPointLine parsePtxPointLine(std::string_view text) {
    std::string_view token[7];
    PtxPointLine line;
    line.tokens = splitTokens(text, ' ', token, 7);
    if (line.tokens >= 3) {
        line.hasXyz = true;
        line.x = parseAtof(token[0]);
        line.y = parseAtof(token[1]);
        line.z = parseAtof(token[2]);
    }
    if (line.tokens == 4 || line.tokens == 7) {
        line.hasIntensity = true;
        line.intensity = parseAtof(token[3]);
    }
    if (line.tokens == 6 || line.tokens == 7) {
        const std::size_t first = line.tokens - 3;
        line.hasColour = true;
        line.red = parseAtoi(token[first]);
        line.green = parseAtoi(token[first + 1]);
        line.blue = parseAtoi(token[first + 2]);
    }
    return line;
}

bool intensityOfLine(std::string_view text, double& intensity) {
    std::string_view token[4];
    const std::size_t count = splitTokens(text, ' ', token, 4);
    if (count != 4 && count != 7) return false;
    intensity = parseAtof(token[3]);
    return true;
}

void IntensityRange::take(double value) {
    if (!any_) {
        any_ = true;
        minimum_ = maximum_ = value;
        return;
    }
    if (value < minimum_) minimum_ = value;
    if (value > maximum_) maximum_ = value;
}

void PtxColouring::rampOfIntensity(int& red, int& green, int& blue) const {
    const double normalised = intensity_ * scale_ + offset_;
    rampColour(narrowToFloat(normalised), red, green, blue);
}

void PtxColouring::colourOf(const PtxPointLine& line, int& red, int& green, int& blue) {
    if (line.hasIntensity) {
        intensity_ = line.intensity;
        hasIntensity_ = true;
    }
    if (line.hasColour) {
        red_ = line.red;
        green_ = line.green;
        blue_ = line.blue;
        hasColour_ = true;
    }
    if (hasIntensity_ && intensityColour_) {
        rampOfIntensity(red, green, blue);
    } else if (hasColour_) {
        red = red_;
        green = green_;
        blue = blue_;
    } else if (hasIntensity_) {
        rampOfIntensity(red, green, blue);
    } else {
        red = green = blue = 128;
    }
}

}  // namespace ornapcl

#include "conversion/ptx_lines.h"

#include <cmath>

#include "conversion/colour_ramp.h"
#include "text/number_parse.h"
#include "text/tokens.h"

namespace ornapcl {
namespace {

// A run of 1 to 9 digits, read as atoi reads it; nullptr for anything else.
// In the line's one pass: finding the colour's end and calling parseAtoi makes
// a 1M-point conversion 8% longer (CPU time, median of 40).
const char* parseSmallUnsigned(const char* p, const char* end, int& value) {
    std::uint64_t v = 0;
    const char* const last = scanDigits(p, end, 999999999, v);
    if (last == p || last - p > 9) return nullptr;
    value = static_cast<int>(v);
    return last;
}

// Lines of data files are plain decimals separated by single blanks: those
// are read in one pass, without token views or calls per number. Any other
// text gives false and takes the general path, which yields the same values
// for these lines (parseSimpleDecimal and parseAtof both round as atof does,
// parseAtoi reads plain digits), so the output does not depend on which path ran.
// Token views and a call per number make a 1M-point conversion 19% longer
// (CPU time, median of 30).
bool parsePlainPointLine(std::string_view text, PtxPointLine& line) {
    const char* p = text.data();
    const char* const end = p + text.size();
    double value[4];
    for (int i = 0; i < 4; ++i) {
        const char* q = parseSimpleDecimal(p, end, value[i]);
        if (!q) return false;
        if (q == end) {
            if (i != 3) return false;
            line.tokens = 4;
            line.hasXyz = line.hasIntensity = true;
            line.x = value[0];
            line.y = value[1];
            line.z = value[2];
            line.intensity = value[3];
            return true;
        }
        if (*q != ' ') return false;
        p = q + 1;
    }
    int colour[3];
    for (int i = 0; i < 3; ++i) {
        const char* q = parseSmallUnsigned(p, end, colour[i]);
        if (!q || (i < 2 ? q == end || *q != ' ' : q != end)) return false;
        if (i < 2) p = q + 1;
    }
    line.tokens = 7;
    line.hasXyz = line.hasIntensity = line.hasColour = true;
    line.x = value[0];
    line.y = value[1];
    line.z = value[2];
    line.intensity = value[3];
    line.red = colour[0];
    line.green = colour[1];
    line.blue = colour[2];
    return true;
}

}  // namespace

std::string_view ptxLineContent(std::string_view line) {
    std::size_t size = line.size();
    while (size > 0 && (line[size - 1] == ' ' || line[size - 1] == '\r')) --size;
    return line.substr(0, size);
}

PtxPointLine parsePtxPointLine(std::string_view text) {
    text = ptxLineContent(text);
    PtxPointLine line;
    if (parsePlainPointLine(text, line)) return line;
    line = PtxPointLine();
    std::string_view token[7];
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
    const std::size_t count = splitTokens(ptxLineContent(text), ' ', token, 4);
    if (count != 4 && count != 7) return false;
    intensity = parseAtof(token[3]);
    return true;
}

namespace {

PtxLineFacts factsOf(std::string_view text, bool origin) {
    std::string_view token[4];
    const std::size_t count = splitTokens(ptxLineContent(text), ' ', token, 4);
    PtxLineFacts facts;
    facts.tokens = count;
    facts.hasXyz = count >= 3;
    facts.atOrigin = origin && facts.hasXyz && parseAtof(token[0]) == 0.0 && parseAtof(token[1]) == 0.0 &&
                     parseAtof(token[2]) == 0.0;
    facts.hasIntensity = count == 4 || count == 7;
    if (facts.hasIntensity) facts.intensity = parseAtof(token[3]);
    return facts;
}

}  // namespace

PtxLineFacts ptxLineFacts(std::string_view text) { return factsOf(text, true); }

PtxLineFacts ptxLineShape(std::string_view text) { return factsOf(text, false); }

void IntensityRange::take(double value) {
    if (!any_) {
        any_ = true;
        minimum_ = maximum_ = value;
        return;
    }
    if (value < minimum_) minimum_ = value;
    if (value > maximum_) maximum_ = value;
}

void IntensityRange::take(const IntensitySpan& later) {
    // The first value decides whether the range is a number at all; of the
    // rest only the extremes can change it, and the earliest of equal ones
    // (0 and -0) is the one kept, as when taken one by one.
    if (!later.any_) return;
    if (!any_) take(later.first_);
    if (!later.anyNumber_) return;
    take(later.lowest_);
    take(later.highest_);
}

void PtxColouring::take(const PtxPointLine& line) {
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
}

void PtxColouring::colour(double scale, double offset, int& red, int& green, int& blue) const {
    // The ramp when asked for, or when the scan has intensities and no colours.
    if (hasIntensity_ && (intensityColour_ || !hasColour_)) {
        const double normalised = intensity_ * scale + offset;
        rampColour(narrowToFloat(normalised), red, green, blue);
    } else if (hasColour_) {
        red = red_;
        green = green_;
        blue = blue_;
    } else {
        red = green = blue = 128;
    }
}

}  // namespace ornapcl

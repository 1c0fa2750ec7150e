// What the converter takes from the lines of a PTX scan file.
//
//   line 0      columns           (atof)
//   line 1      rows              (atof)
//   lines 2-9   scanner position, its three axes, the 4x4 registration
//               matrix (lines 6-9, applied only when world coordinates are
//               asked for)
//   lines 10..  the point block, columns x rows lines of one of the shapes
//                 x y z intensity              (4 tokens)
//                 x y z intensity red green blue (7 tokens)
//                 x y z red green blue          (6 tokens)
//
// Tokens are split at every single blank, once the blanks that end a line
// are taken off; numbers follow atof and atoi.
#ifndef ORNAPCL_PTX_LINES_H
#define ORNAPCL_PTX_LINES_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conversion/ptx_counts.h"

namespace ornapcl {

constexpr int kPtxHeaderLines = 10;

// The line without the blanks and carriage returns that end it: they make no
// token, so "x y z i " is four tokens, as its writer meant, not five with an
// empty last one (which would make it a line of no known shape).
std::string_view ptxLineContent(std::string_view line);

// A line of the point block as read.
struct PtxPointLine {
    std::size_t tokens = 0;
    bool hasXyz = false;  // three tokens or more
    double x = 0.0, y = 0.0, z = 0.0;
    bool hasIntensity = false;  // 4 or 7 tokens
    double intensity = 0.0;
    bool hasColour = false;  // 6 or 7 tokens
    int red = 0, green = 0, blue = 0;
};

PtxPointLine parsePtxPointLine(std::string_view line);

// True for the shapes that carry an intensity (4 and 7 tokens); the
// intensity is token 3. Used by the range pass, which needs nothing else.
bool intensityOfLine(std::string_view line, double& intensity);

// What the range pass needs of a point line when the points without a return
// are dropped: as parsePtxPointLine reads it, without the colours, and with
// the coordinates only as far as needed to tell the origin (most lines: x).
struct PtxLineFacts {
    std::size_t tokens = 0;
    bool hasXyz = false;    // three tokens or more
    bool atOrigin = false;  // with hasXyz: x = y = z = 0
    bool hasIntensity = false;
    double intensity = 0.0;
    bool hasColour() const { return tokens == 6 || tokens == 7; }
};
PtxLineFacts ptxLineFacts(std::string_view line);
// The same without the origin test (atOrigin stays false): what the range pass
// needs when every point is kept.
PtxLineFacts ptxLineShape(std::string_view line);

// Where the points of one scan stand, line after line: a line of fewer than
// three tokens stands where the line before it stood, the first one of a scan
// at the origin.
struct PtxPosition {
    double x = 0.0, y = 0.0, z = 0.0;
    void take(const PtxPointLine& line) {
        if (!line.hasXyz) return;
        x = line.x;
        y = line.y;
        z = line.z;
    }
    // The scanner writes a point without a return at its own origin: x = y = z
    // = 0 in the scan's coordinates (before any transform). The range pass
    // follows the same rule on PtxLineFacts.
    bool noReturn() const { return x == 0.0 && y == 0.0 && z == 0.0; }
};

// Intensities taken one after another on their own (a chunk of lines read on
// another thread), then handed to an IntensityRange at once with the result
// of taking each of them there in turn. A range whose first value is not a
// number stays so; later ones that are not are passed over.
class IntensitySpan {
public:
    void take(double value) {
        if (!any_) {
            any_ = true;
            first_ = value;
        }
        if (std::isnan(value)) return;
        if (!anyNumber_) {
            anyNumber_ = true;
            lowest_ = highest_ = value;
        }
        if (value < lowest_) lowest_ = value;
        if (value > highest_) highest_ = value;
    }

private:
    friend class IntensityRange;
    bool any_ = false;
    double first_ = 0.0;
    bool anyNumber_ = false;
    double lowest_ = 0.0;
    double highest_ = 0.0;
};

// The running intensity range and the normalisation it gives.
class IntensityRange {
public:
    void take(double value);
    // Takes the values of `later` as if one by one.
    void take(const IntensitySpan& later);
    // normalised = intensity * scale + offset; identity unless maximum > minimum.
    double scale() const { return spread() ? 1.0 / (maximum_ - minimum_) : 1.0; }
    double offset() const { return spread() ? -(scale() * minimum_) : 0.0; }

private:
    bool spread() const { return any_ && maximum_ > minimum_; }
    bool any_ = false;
    double minimum_ = 0.0;
    double maximum_ = 0.0;
};

// The colour state carried from line to line of the block, and the rule that
// picks a point's colour from it.
class PtxColouring {
public:
    explicit PtxColouring(bool intensityColour) : intensityColour_(intensityColour) {}

    // Takes the line's values into the state.
    void take(const PtxPointLine& line);
    // The colour of a point with this state, intensities normalised as
    // intensity * scale + offset.
    void colour(double scale, double offset, int& red, int& green, int& blue) const;

private:
    bool intensityColour_;
    double intensity_ = 0.0;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool hasIntensity_ = false;
    bool hasColour_ = false;
};

}  // namespace ornapcl

#endif

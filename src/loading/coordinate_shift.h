// Which global shift an opening subtracts from a capture set's coordinates.
#ifndef ORNAPCL_COORDINATE_SHIFT_H
#define ORNAPCL_COORDINATE_SHIFT_H

#include <array>

#include "ORNA_TOOL_PCL.h"

namespace ornapcl {

// Subtracted from x, y and z, in double, before a coordinate is narrowed to float.
using Shift = std::array<double, 3>;

// The automatic shift is a whole number of these.
constexpr double kShiftUnit = 1000.0;

// One axis of the automatic shift: `coordinate` rounded to whole kilometres
// where its magnitude is kCoarseMagnitude or more, else 0; 0 when it is not finite.
double automaticShiftOf(double coordinate);

// The shift an opening applies: none; the given one, an axis that is not
// finite counting as 0; or the automatic one of `firstVertex`, the set's first
// vertex (nullptr when it has none: no shift). A zero axis is always +0, so
// that a layer with no shift holds exactly what it would without one.
Shift decideShift(const TORVEN_PCL::CoordinateShift& requested, const double* firstVertex);

}  // namespace ornapcl

#endif

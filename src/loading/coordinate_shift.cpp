#include "loading/coordinate_shift.h"

#include <cmath>

#include "loading/float_precision.h"

namespace ornapcl {
namespace {

// +0 for either zero and for what is not finite.
double axisOrZero(double value) { return std::isfinite(value) && value != 0.0 ? value : 0.0; }

}  // namespace

double automaticShiftOf(double coordinate) {
    if (!std::isfinite(coordinate) || std::fabs(coordinate) < kCoarseMagnitude) return 0.0;
    return axisOrZero(std::round(coordinate / kShiftUnit) * kShiftUnit);
}

Shift decideShift(const TORVEN_PCL::CoordinateShift& requested, const double* firstVertex) {
    switch (requested.mode) {
        case TORVEN_PCL::ShiftMode::given:
            return {axisOrZero(requested.x), axisOrZero(requested.y), axisOrZero(requested.z)};
        case TORVEN_PCL::ShiftMode::automatic:
            if (!firstVertex) break;
            return {automaticShiftOf(firstVertex[0]), automaticShiftOf(firstVertex[1]),
                    automaticShiftOf(firstVertex[2])};
        case TORVEN_PCL::ShiftMode::none: break;
    }
    return {0.0, 0.0, 0.0};
}

}  // namespace ornapcl

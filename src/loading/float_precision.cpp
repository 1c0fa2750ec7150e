#include "loading/float_precision.h"

#include <cfloat>
#include <cmath>

namespace ornapcl {

double floatStepAt(double magnitude) {
    const float nearest = static_cast<float>(std::fabs(magnitude));
    if (!std::isfinite(nearest)) return 0.0;
    // Below FLT_MIN the step is that of the subnormals.
    const int exponent = nearest < FLT_MIN ? FLT_MIN_EXP - 1 : std::ilogb(nearest);
    return std::ldexp(1.0, exponent - (FLT_MANT_DIG - 1));
}

}  // namespace ornapcl

// How finely a layer's 32-bit floats hold a coordinate. Shared with the orna
// tool, whose precision warning goes by the same rule as the automatic shift.
#ifndef ORNAPCL_FLOAT_PRECISION_H
#define ORNAPCL_FLOAT_PRECISION_H

namespace ornapcl {

// From 2^13 m on, adjacent floats lie 2^-10 m (about a millimetre) apart or more.
constexpr double kCoarseMagnitude = 8192.0;

// The distance from the float nearest |magnitude| to the next float away from
// zero; 0 when that float is not finite.
double floatStepAt(double magnitude);

}  // namespace ornapcl

#endif

// The four-stop colour ramp shared by the exported escalaColor and the PTX converter.
#ifndef ORNAPCL_COLOUR_RAMP_H
#define ORNAPCL_COLOUR_RAMP_H

namespace ornapcl {

// Stops 0..3: blue, green, yellow, red; components red, green, blue.
extern const float rampaColor[4][3];

// Blends in float between the two stops around value * 3, then scales by
// 255.0 in double and truncates toward zero. value <= 0 and NaN give stop 0,
// value >= 1 stop 3.
void rampColour(float value, int& red, int& green, int& blue);

}  // namespace ornapcl

#endif

#include "conversion/colour_ramp.h"

#include <cmath>

namespace ornapcl {

const float rampaColor[4][3] = {
    {0.0f, 0.0f, 1.0f},  // blue
    {0.0f, 1.0f, 0.0f},  // green
    {1.0f, 1.0f, 0.0f},  // yellow
    {1.0f, 0.0f, 0.0f},  // red
};

void rampColour(float value, int& red, int& green, int& blue) {
    int lower = 0;
    int upper = 0;
    float t = 0.0f;
    if (!(value > 0.0f)) {
        // value <= 0, -0.0 and NaN: stop 0, so NaN never selects a stop outside the table
    } else if (value >= 1.0f) {
        lower = upper = 3;
    } else {
        // value < 1 keeps s below 3 even after rounding, so lower is 0, 1 or 2.
        const float s = value * 3.0f;
        lower = static_cast<int>(std::floor(s));
        upper = lower + 1;
        t = s - static_cast<float>(lower);
    }
    int out[3];
    for (int c = 0; c < 3; ++c) {
        const float m = (rampaColor[upper][c] - rampaColor[lower][c]) * t + rampaColor[lower][c];
        out[c] = static_cast<int>(static_cast<double>(m) * 255.0);
    }
    red = out[0];
    green = out[1];
    blue = out[2];
}

}  // namespace ornapcl

/*
 * Tests escalaColor in two ways: against a table of fixed colours, with the stops, their
 * neighbours and special floats, and against expectedColour, a second calculation swept over the
 * range and over random bit patterns. Both compare exact integers, so rounding counts as part of
 * the result.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "ORNA_TOOL_PCL.h"

namespace {

using TORVEN_PCL::PointCloudWrapper;

struct RampRow {
    float value;
    int r, g, b;
};

TEST(ColourRamp, TableRows) {
    // For 0.25, three times the value is 0.75, in the first segment: green is 0.75 * 255 = 191.25,
    // cut to 191, and blue 0.25 * 255 = 63.75, cut to 63.
    const RampRow rows[] = {
        {-1.0f, 0, 0, 255},
        {0.0f, 0, 0, 255},
        {-0.0f, 0, 0, 255},
        {0.1f, 0, 76, 178},
        {0.25f, 0, 191, 63},
        {1.0f / 3.0f, 0, 255, 0},
        {0.5f, 127, 255, 0},
        {0.6f, 204, 255, 0},
        {2.0f / 3.0f, 255, 255, 0},
        {0.75f, 255, 191, 0},
        {0.9f, 255, 76, 0},
        {0.99f, 255, 7, 0},
        {std::nextafter(1.0f, 0.0f), 255, 0, 0},
        {1.0f, 255, 0, 0},
        {2.0f, 255, 0, 0},
        {std::numeric_limits<float>::infinity(), 255, 0, 0},
        {-std::numeric_limits<float>::infinity(), 0, 0, 255},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, 255},
        {-std::numeric_limits<float>::quiet_NaN(), 0, 0, 255},
        {std::numeric_limits<float>::denorm_min(), 0, 0, 255},
    };
    for (const RampRow& row : rows) {
        // -1 is outside the range of a component, so one that the call leaves unwritten fails its
        // comparison.
        int r = -1, g = -1, b = -1;
        PointCloudWrapper::escalaColor(row.value, r, g, b);
        EXPECT_EQ(r, row.r) << row.value;
        EXPECT_EQ(g, row.g) << row.value;
        EXPECT_EQ(b, row.b) << row.value;
    }
}

// Each segment between two stops moves exactly one component, linearly in t;
// this recomputes that per segment rather than through the stop table.
void expectedColour(float value, int out[3]) {
    // Written as a negation so that NaN, for which every ordered comparison is false, takes the
    // blue branch too.
    if (!(value > 0.0f)) {
        out[0] = 0, out[1] = 0, out[2] = 255;
        return;
    }
    if (value >= 1.0f) {
        out[0] = 255, out[1] = 0, out[2] = 0;
        return;
    }
    // Values here lie strictly between 0 and 1, so the segment is 0, 1 or 2.
    const float s = value * 3.0f;
    const float segment = std::floor(s);
    const float t = s - segment;
    const float up = t;                   // (1 - 0) * t + 0
    const float down = -1.0f * t + 1.0f;  // (0 - 1) * t + 1
    // Green rises while blue falls in the first segment, red rises in the second, and green falls
    // in the third.
    float m[3];
    if (segment == 0.0f) m[0] = 0.0f, m[1] = up, m[2] = down;
    else if (segment == 1.0f) m[0] = up, m[1] = 1.0f, m[2] = 0.0f;
    else m[0] = 1.0f, m[1] = down, m[2] = 0.0f;
    // The cast truncates: 0.5 lies halfway through the second segment, so red is 127.5 and becomes
    // 127.
    for (int c = 0; c < 3; ++c) out[c] = static_cast<int>(static_cast<double>(m[c]) * 255.0);
}

TEST(ColourRamp, SweepFollowsTheSegmentsAndStaysInBounds) {
    // The fixed seed gives the same bit patterns on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    int checked = 0;
    // Up to 100000 the index covers -0.01 to 1 in steps of 0.00001; the last 1000 rounds take
    // random bits.
    for (int i = -1000; i <= 101000; ++i) {
        float value;
        if (i <= 100000) {
            value = static_cast<float>(i) / 100000.0f;
        } else {
            const std::uint32_t raw = bits(random);  // any bit pattern, NaNs included
            std::memcpy(&value, &raw, sizeof value);
        }
        int got[3];
        int want[3];
        PointCloudWrapper::escalaColor(value, got[0], got[1], got[2]);
        expectedColour(value, want);
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(got[c], want[c]) << "value " << value << " component " << c;
            ASSERT_GE(got[c], 0);
            ASSERT_LE(got[c], 255);
        }
        ++checked;
    }
    EXPECT_GT(checked, 100000);
}

}  // namespace

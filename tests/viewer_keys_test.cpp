// The viewer's key rules without a window: which event asks for what, the
// grey cycle and the layer cycle.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "viewer/viewer_keys.h"
#include "case_name.h"

namespace {

using ornapcl::KeyRequest;

// One row of the event table. Press and release are separate flags, not one boolean, so a row can
// also set both: the "empty" row does, and still expects none because its key is an empty string.
struct KeyCase {
    const char* name;
    const char* key;
    bool down, up;
    KeyRequest expected;
};

class ViewerKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ViewerKeys, EventGivesItsRequest) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(ornapcl::requestOfKey(c.key, c.down, c.up), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ViewerKeys,
                         ::testing::Values(KeyCase{"z_press", "z", true, false, KeyRequest::nextLayer},
                                           KeyCase{"Z_press", "Z", true, false, KeyRequest::nextLayer},
                                           KeyCase{"z_release", "z", false, true, KeyRequest::none},
                                           KeyCase{"b_release", "b", false, true, KeyRequest::backgroundStep},
                                           KeyCase{"B_release", "B", false, true, KeyRequest::backgroundStep},
                                           KeyCase{"b_press", "b", true, false, KeyRequest::none},
                                           KeyCase{"other_key", "x", true, false, KeyRequest::none},
                                           KeyCase{"key_name_holding_z", "zz", true, false, KeyRequest::none},
                                           KeyCase{"empty", "", true, true, KeyRequest::none}),
                         orna::test::caseName);

TEST(ViewerKeysGrey, ElevenLevelsThenBlackAgain) {
    // Ten additions of 0.1 give 0.9999999999999999, still a level of its own.
    double grey = 0.0;
    // Starting from 0.0, the first pass gives 0.1 and the tenth gives 0.9999999999999999. The wrap
    // must not come within these ten, so a step that falls back to black fails the first check.
    for (int step = 1; step <= 10; ++step) {
        const double next = ornapcl::nextGrey(grey);
        EXPECT_GT(next, grey) << step;
        EXPECT_LE(next, 1.0) << step;
        grey = next;
    }
    // The sum stops just short of 1.0, hence a bound and not an equality. One more 0.1 would
    // exceed 1.0, so the next level is black.
    EXPECT_GT(grey, 0.99);
    EXPECT_EQ(ornapcl::nextGrey(grey), 0.0);
    EXPECT_EQ(ornapcl::nextGrey(1.0), 0.0);
}

TEST(ViewerKeysLayer, CycleWrapsAndNeverLeavesTheLayers) {
    struct Case {
        int current;
        std::uint32_t layers;
        int expected;
    };
    // {2, 3} is the ordinary wrap. 7 and -1 start outside three layers and must come back to 0.
    // INT_MAX has no successor in an int, and zero layers leaves nothing to divide by, so both
    // must give 0 without being computed as current + 1 modulo layers.
    const Case cases[] = {{0, 3, 1}, {1, 3, 2},  {2, 3, 0},       {0, 1, 0},
                          {7, 3, 0}, {-1, 3, 0}, {INT_MAX, 3, 0}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ornapcl::nextLayer(c.current, c.layers), c.expected) << c.current << " of " << c.layers;
}

}  // namespace

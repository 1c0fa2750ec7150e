// How the viewer draws a set, apart from the window: which layers share
// their points, which points a frame draws and in what order, and the plan of
// a layer's frames.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "viewer/draw_order.h"
#include "viewer/refinement.h"
#include "viewer/shared_coordinates.h"
#include "case_name.h"

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;
using Xyz = std::array<float, 3>;

// Green and blue stay fixed, so two clouds built from the same points can differ only in red. The
// points keep the order of the list, which lets tests speak of them by index.
Cloud cloudOf(const std::vector<Xyz>& points, std::uint8_t red = 7) {
    Cloud cloud;
    for (const Xyz& p : points) {
        pcl::PointXYZRGB q;
        q.x = p[0];
        q.y = p[1];
        q.z = p[2];
        q.r = red;
        q.g = 1;
        q.b = 2;
        cloud.push_back(q);
    }
    return cloud;
}

// The bits are copied, not converted, so a NaN with a chosen sign and payload can be made, which
// no float literal gives.
float fromBits(std::uint32_t bits) {
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Its bits differ from those of kNaN, so a comparison of raw bytes would tell the two apart
// although neither gives a point a place.
const float kOtherNaN = fromBits(0xFFC00001u);  // negative, another payload
const float kInf = std::numeric_limits<float>::infinity();

// --- which layers share their points ------------------------------------------

struct SameCase {
    // GoogleTest takes only letters, digits and underscores in a test name and wants it unique
    // within its suite, so the names in the tables keep to that.
    const char* name;
    std::vector<Xyz> a, b;
    bool same;
};

class SameCoordinates : public ::testing::TestWithParam<SameCase> {};

TEST_P(SameCoordinates, AsTheWindowDrawsThem) {
    const SameCase& c = GetParam();
    const Cloud a = cloudOf(c.a), b = cloudOf(c.b, 200);  // colours never matter
    EXPECT_EQ(ornapcl::sameCoordinates(a, b), c.same);
    // Swapping the arguments catches a comparison that looks at one cloud's points only, such as
    // one that stops at the end of the shorter cloud.
    EXPECT_EQ(ornapcl::sameCoordinates(b, a), c.same) << "the same both ways";
}

// Neither a byte comparison nor plain == gives this table: -0.0f has other bits than 0 but must
// match it, while NaN never equals itself but must match here. One coordinate that is not finite
// takes the whole point out of the drawing, so {NaN, 1, 2} matches {3, infinity, 4}. There is no
// tolerance: the next float after 3, about 0.00000024 away, already makes the clouds differ.
INSTANTIATE_TEST_SUITE_P(
    Table, SameCoordinates,
    ::testing::Values(
        SameCase{"same_points_other_colours", {{0, 0, 0}, {1, 2, 3}}, {{0, 0, 0}, {1, 2, 3}}, true},
        SameCase{"cut_off_layer", {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}, {{0, 0, 0}, {1, 2, 3}}, false},
        SameCase{"one_coordinate_a_float_step_away", {{1, 2, 3}}, {{1, 2, std::nextafter(3.0f, 4.0f)}}, false},
        SameCase{"points_in_another_order", {{0, 0, 0}, {1, 2, 3}}, {{1, 2, 3}, {0, 0, 0}}, false},
        SameCase{
            "negative_zero_is_drawn_where_zero_is", {{0, 0, 0}, {1, 0, 2}}, {{-0.0f, 0, -0.0f}, {1, -0.0f, 2}}, true},
        SameCase{"nan_payloads_differ_neither_drawn", {{kNaN, 0, 0}}, {{kOtherNaN, 0, 0}}, true},
        SameCase{"nan_and_infinity_neither_drawn", {{kNaN, 1, 2}, {5, 5, 5}}, {{3, kInf, 4}, {5, 5, 5}}, true},
        SameCase{"nan_against_a_drawn_point", {{kNaN, 0, 0}}, {{0, 0, 0}}, false},
        SameCase{"infinity_both_at_the_same_place", {{kInf, -kInf, 0}}, {{kInf, -kInf, 0}}, true},
        SameCase{"no_points_either", {}, {}, true}),
    orna::test::caseName);

TEST(CoordinateOwners, EachLayerGoesWithTheFirstOfItsCoordinates) {
    const Cloud base = cloudOf({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
    const Cloud rgb = cloudOf({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, 90);
    const Cloud cut = cloudOf({{0, 0, 0}, {1, 1, 1}});
    const Cloud thermal = cloudOf({{-0.0f, 0, 0}, {1, 1, 1}, {2, 2, 2}}, 30);
    const Cloud marker = cloudOf({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, 255);  // the base painted red
    const Cloud cutAgain = cloudOf({{0, 0, 0}, {1, 1, 1}}, 60);
    const Cloud empty;
    // The answer for a layer is the index of the first layer with the same coordinates, its own
    // index if it is that first one. The cut layer at 2 owns itself and the one at 5. The null
    // pointer at 6 counts as a cloud with no points, so the empty cloud at 7 goes with it.
    const std::vector<std::size_t> owners =
        ornapcl::coordinateOwners({&base, &rgb, &cut, &thermal, &marker, &cutAgain, nullptr, &empty});
    EXPECT_EQ(owners, (std::vector<std::size_t>{0, 0, 2, 0, 0, 2, 6, 6}));
    EXPECT_TRUE(ornapcl::coordinateOwners({}).empty());
}

// --- which points a frame draws -----------------------------------------------

// N points in a row, with the coordinates of every `gap`-th not finite (0: none).
Cloud rowOf(std::size_t n, std::size_t gap, float shift = 0) {
    std::vector<Xyz> points;
    // Index 0 is a multiple of any gap, so a row of n points loses n / gap of them, rounded up: 50
    // points with a gap of 5 lose 0, 5, up to 45 and keep 40. Testing gap first avoids a remainder
    // by zero. The shift moves x only and leaves the same indices out.
    for (std::size_t i = 0; i < n; ++i)
        points.push_back({static_cast<float>(i) + shift, gap && i % gap == 0 ? kNaN : 0.0f, 1.0f});
    return cloudOf(points);
}

// This is the expected answer found the plain way, by asking drawnPoint about one point after
// another, so the indices come out ascending and without repeats.
std::vector<std::int32_t> drawnIndices(const Cloud& cloud) {
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < cloud.size(); ++i)
        if (ornapcl::drawnPoint(cloud.points[i])) ids.push_back(static_cast<std::int32_t>(i));
    return ids;
}

struct AllCase {
    const char* name;
    // The budget in each row of the table is at least the number of points drawn, which is the
    // condition this test is about.
    std::size_t points, gap, budget;
};

class BudgetTakesAll : public ::testing::TestWithParam<AllCase> {};

TEST_P(BudgetTakesAll, WhenItHoldsEveryPointDrawn) {
    const AllCase& c = GetParam();
    const Cloud cloud = rowOf(c.points, c.gap);
    const ornapcl::DrawOrder order = ornapcl::drawOrder(cloud, c.budget);
    EXPECT_EQ(order.ids, drawnIndices(cloud)) << "every point drawn, in file order";
    // With the whole drawing inside the budget, the subset is the entire list and nothing is left
    // to follow it.
    EXPECT_EQ(order.budgetPoints, order.ids.size());
}

// The row with 50 points, a gap of 5 and a budget of 40 shows that the budget is held against the
// points drawn, not the size of the cloud: 40 is less than 50 but still takes all. A gap of 1
// makes each point NaN, so even a budget of 0 is enough.
INSTANTIATE_TEST_SUITE_P(Table, BudgetTakesAll,
                         ::testing::Values(AllCase{"budget_equal_to_the_points", 50, 0, 50},
                                           AllCase{"budget_above_the_points", 50, 0, 51},
                                           AllCase{"budget_equal_to_the_points_drawn", 50, 5, 40},
                                           AllCase{"no_points", 0, 0, 0}, AllCase{"none_drawn", 4, 1, 0}),
                         orna::test::caseName);

TEST(DrawOrder, EveryDrawnPointOnceTheSubsetFirstEachPartInFileOrder) {
    const Cloud cloud = rowOf(10000, 97);
    const ornapcl::DrawOrder order = ornapcl::drawOrder(cloud, 1000);
    // Sorting a copy and comparing it with the full list of drawn indices finds a repeated, a
    // missing and a wrongly included point in one check.
    std::vector<std::int32_t> sorted = order.ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, drawnIndices(cloud)) << "each drawn point once, no point left out of the drawing";
    // This must stop the test on failure: the split point is used as an iterator offset below, and
    // with no points after the subset the second order check would pass without testing anything.
    ASSERT_LT(order.budgetPoints, order.ids.size());
    EXPECT_TRUE(std::is_sorted(order.ids.begin(), order.ids.begin() + static_cast<long>(order.budgetPoints)));
    EXPECT_TRUE(std::is_sorted(order.ids.begin() + static_cast<long>(order.budgetPoints), order.ids.end()));
}

TEST(DrawOrder, TheSubsetIsTheSameForEveryLayerOfTheSamePointsFrameAfterFrame) {
    const Cloud cloud = rowOf(5000, 13);
    const ornapcl::DrawOrder first = ornapcl::drawOrder(cloud, 400);
    // A second call with equal input must repeat the choice exactly, or the points on the picture
    // would change from one frame to the next.
    EXPECT_EQ(ornapcl::drawOrder(cloud, 400).ids, first.ids);
    // Other coordinates and colours, the same count and the same points left out: the same subset.
    const ornapcl::DrawOrder other = ornapcl::drawOrder(rowOf(5000, 13, 0.5f), 400);
    // The choice may depend on the indices and on which points are left out, but not on where the
    // points lie, so layers of one set show the same points.
    EXPECT_EQ(other.ids, first.ids);
    EXPECT_EQ(other.budgetPoints, first.budgetPoints);
}

TEST(DrawOrder, RoundsCutTheSubsetIntoRandomSharesEachInFileOrder) {
    const Cloud cloud = rowOf(100000, 89);
    const ornapcl::DrawOrder whole = ornapcl::drawOrder(cloud, 20000);
    // The last argument is the number of rounds. It may only rearrange the subset, so the call
    // without it serves as the reference for both parts.
    const ornapcl::DrawOrder inRounds = ornapcl::drawOrder(cloud, 20000, 4);
    ASSERT_EQ(inRounds.roundEnds.size(), 4u);
    ASSERT_EQ(inRounds.budgetPoints, whole.budgetPoints);
    EXPECT_EQ(inRounds.roundEnds.back(), inRounds.budgetPoints);
    std::vector<std::int32_t> subset(inRounds.ids.begin(),
                                     inRounds.ids.begin() + static_cast<long>(whole.budgetPoints));
    // Sorting undoes the division into rounds, after which the subset must match the reference,
    // whose own subset is in file order.
    std::sort(subset.begin(), subset.end());
    EXPECT_TRUE(std::equal(subset.begin(), subset.end(), whole.ids.begin())) << "the rounds hold the subset";
    EXPECT_TRUE(std::equal(inRounds.ids.begin() + static_cast<long>(whole.budgetPoints), inRounds.ids.end(),
                           whole.ids.begin() + static_cast<long>(whole.budgetPoints)))
        << "the rest as it was";
    std::size_t begin = 0;
    // Round ends are running totals, so a round covers the ids from the previous end up to, but
    // not including, its own.
    for (const std::size_t end : inRounds.roundEnds) {
        const auto first = inRounds.ids.begin() + static_cast<long>(begin),
                   last = inRounds.ids.begin() + static_cast<long>(end);
        EXPECT_TRUE(std::is_sorted(first, last));
        // A quarter of the subset each, from both halves of the points.
        const double points = static_cast<double>(end - begin), subsetPoints = static_cast<double>(whole.budgetPoints);
        EXPECT_NEAR(points, subsetPoints / 4, subsetPoints * 0.05);
        // Index 50000 is the middle of the row. Cutting the sorted subset into four consecutive
        // pieces would give rounds of the right size, yet the first would lie almost wholly in the
        // low half; this count rules that out. For a round of 5000 points it allows 2500, give or
        // take 300.
        const long low = std::count_if(first, last, [](std::int32_t i) { return i < 50000; });
        EXPECT_NEAR(static_cast<double>(low), points / 2, points * 0.06);
        begin = end;
    }
}

TEST(DrawOrder, TheSameInPartsTakenInAnyOrder) {
    // 300000 points make parts of 65536 and more: run last to first, as threads may.
    const Cloud cloud = rowOf(300000, 1001);
    // The condition compares before it decrements, so the tasks run from the last down to 0, and a
    // count of zero runs none without wrapping the unsigned index.
    const ornapcl::Parallel backwards = [](std::size_t tasks, const ornapcl::Task& task) {
        for (std::size_t i = tasks; i-- > 0;) task(i);
    };
    // The fields are the upper bound of the budget, its lower bound and the points in a step. A
    // tenth of the points is near 30000, so the upper bound of 20000 applies, and steps of 1000
    // make the 20 rounds expected below.
    const ornapcl::DrawSettings settings{20000, 0, 1000};
    // With a single part there would be no order to reverse, and the comparison would prove
    // nothing.
    ASSERT_GT(ornapcl::Parts(cloud.size()).parts, 1u);
    const ornapcl::DrawOrder inOrder = ornapcl::drawOrder(cloud, settings);
    const ornapcl::DrawOrder reversed = ornapcl::drawOrder(cloud, settings, backwards);
    EXPECT_EQ(reversed.ids, inOrder.ids);
    EXPECT_EQ(reversed.budgetPoints, inOrder.budgetPoints);
    EXPECT_EQ(inOrder.ids, ornapcl::drawOrder(cloud, 20000, 20).ids) << "the settings' budget, in rounds of its step";
    EXPECT_EQ(inOrder.roundEnds.size(), 20u);
}

TEST(DrawOrder, TheSubsetHoldsAboutTheBudgetSpreadOverThePoints) {
    constexpr std::size_t kPoints = 200000, kBudget = 20000;
    const ornapcl::DrawOrder order = ornapcl::drawOrder(rowOf(kPoints, 0), kBudget);
    // A binomial count: five standard deviations are about 670 points.
    EXPECT_NEAR(static_cast<double>(order.budgetPoints), static_cast<double>(kBudget), 700.0);
    // An index times 10 over the number of points gives its tenth: 39999 falls in tenth 1, 40000
    // in tenth 2, and the last index, 199999, in tenth 9. About 2000 points are expected in each,
    // and the bounds below allow roughly 1600 to 2400.
    std::vector<std::size_t> tenths(10, 0);
    for (std::size_t k = 0; k < order.budgetPoints; ++k)
        ++tenths[static_cast<std::size_t>(order.ids[k]) * 10 / kPoints];
    for (std::size_t t = 0; t < 10; ++t) {
        EXPECT_GT(tenths[t], order.budgetPoints * 8 / 100) << "tenth " << t;
        EXPECT_LT(tenths[t], order.budgetPoints * 12 / 100) << "tenth " << t;
    }
}

TEST(DrawOrder, BudgetIsATenthOfThePointsWithinItsBounds) {
    // A tenth of 20 million is 2 million, cut to 500000; a tenth of 100000 is 10000, raised to
    // 50000. The lower bound may exceed the number of points, as with 30000, and the budget is
    // then not cut down to them.
    const ornapcl::DrawSettings settings;  // 50k to 500k
    EXPECT_EQ(ornapcl::budgetFor(20000000, settings), 500000u);
    EXPECT_EQ(ornapcl::budgetFor(5000000, settings), 500000u);
    EXPECT_EQ(ornapcl::budgetFor(1000000, settings), 100000u);
    EXPECT_EQ(ornapcl::budgetFor(100000, settings), 50000u);
    EXPECT_EQ(ornapcl::budgetFor(30000, settings), 50000u) << "a small layer is drawn whole in every frame";
    const ornapcl::DrawSettings tight{40, 0, 100};
    EXPECT_EQ(ornapcl::budgetFor(1000, tight), 40u);
    EXPECT_EQ(ornapcl::budgetFor(200, tight), 20u);
    // The settings' budget reaches the order.
    EXPECT_EQ(ornapcl::drawOrder(rowOf(20, 0), ornapcl::DrawSettings{2, 2, 5}).ids.size(), 20u);
}

struct StepCase {
    const char* name;
    std::size_t drawn;
    // Running totals, as drawOrder gives them, not the size of each round.
    std::vector<std::size_t> roundEnds;
    std::size_t stepPoints;
    std::vector<std::size_t> ends;
};

class StepEnds : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepEnds, RoundsThenStepsToTheLastPoint) {
    const StepCase& c = GetParam();
    ornapcl::DrawOrder order;
    // Only the number of ids matters to the expected ends, so their values are left at zero.
    order.ids.resize(c.drawn);
    order.roundEnds = c.roundEnds;
    // Keeps the order consistent with what drawOrder returns, where the last round ends at the
    // subset's end. Calling back() on an empty vector is undefined, hence the separate case.
    order.budgetPoints = c.roundEnds.empty() ? 0 : c.roundEnds.back();
    EXPECT_EQ(ornapcl::stepEnds(order, c.stepPoints), c.ends);
}

// In the first row the rounds end at 2 and 3, then steps of 3 points give 6 and 9, and the last
// step is cut from 12 to 10. A step of zero points would never move forward, so it counts as one.
INSTANTIATE_TEST_SUITE_P(
    Table, StepEnds,
    ::testing::Values(StepCase{"rounds_then_full_steps_then_the_rest", 10, {2, 3}, 3, {2, 3, 6, 9, 10}},
                      StepCase{"whole_in_the_subset", 10, {10}, 3, {10}}, StepCase{"nothing_drawn", 0, {}, 3, {}},
                      StepCase{"no_subset", 5, {}, 2, {2, 4, 5}},
                      StepCase{"steps_of_zero_taken_as_one", 3, {1}, 0, {1, 2, 3}}),
    orna::test::caseName);

struct WithinCase {
    const char* name;
    double frameSeconds, secondsPerPoint;
    std::size_t stepPoints, steps;
};

class StepsWithin : public ::testing::TestWithParam<WithinCase> {};

TEST_P(StepsWithin, WhatTheLastFramesSayFits) {
    const WithinCase& c = GetParam();
    EXPECT_EQ(ornapcl::stepsWithin(c.frameSeconds, c.secondsPerPoint, c.stepPoints), c.steps);
}

// One step of 100000 points at 250 ns each takes 0.025 s, so four fit in 0.1 s; at 300 ns it is
// 0.03 s, and 3.33 becomes 3. At 5 microseconds a step takes 0.5 s, yet one is still drawn so the
// picture goes on. A point time of zero gives the largest size value. The last row would come to
// 1e29 steps, more than a 64-bit integer holds, so the result is capped before it can overflow.
INSTANTIATE_TEST_SUITE_P(
    Table, StepsWithin,
    ::testing::Values(WithinCase{"four_fit", 0.1, 250e-9, 100000, 4},
                      WithinCase{"a_fraction_rounds_down", 0.1, 300e-9, 100000, 3},
                      WithinCase{"at_least_one", 0.1, 5e-6, 100000, 1},
                      WithinCase{"untimed_one_a_frame", 0.0, 250e-9, 100000, 1},
                      WithinCase{"nothing_known_every_one", 0.1, 0.0, 100000, static_cast<std::size_t>(-1)},
                      WithinCase{"a_very_fast_machine_stays_bounded", 0.1, 1e-30, 1, 1000000000000000}),
    orna::test::caseName);

// --- the plan of a layer's frames --------------------------------------------

struct Frame {
    bool restart;
    // An upper limit for this frame; the plan holds fewer steps when fewer are left.
    std::size_t most;
};

struct PlanCase {
    const char* name;
    std::size_t steps;
    std::vector<Frame> frames;
    std::vector<ornapcl::FramePlan> plans;
    bool whole;  // after the last frame
};

class FramePlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(FramePlans, FollowTheSteps) {
    const PlanCase& c = GetParam();
    ornapcl::Refinement refinement;
    refinement.reset(c.steps);
    // This holds for zero steps too: a layer with nothing to draw still needs one frame, which
    // clears the picture, before it counts as whole.
    EXPECT_FALSE(refinement.whole()) << "nothing is on the picture before a first frame";
    EXPECT_TRUE(refinement.pending());
    // The loop reads both lists with one index, so a table row with unequal lists must stop here.
    ASSERT_EQ(c.frames.size(), c.plans.size());
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
        const ornapcl::FramePlan plan = refinement.nextFrame(c.frames[f].restart, c.frames[f].most);
        EXPECT_TRUE(plan == c.plans[f]) << "frame " << f << ": clear " << plan.clear << " first " << plan.first
                                        << " count " << plan.count;
        // One planned frame ends the pending state, even one of no steps or one that leaves steps
        // to draw, so pending does not mean that the picture is unfinished.
        EXPECT_FALSE(refinement.pending());
    }
    EXPECT_EQ(refinement.whole(), c.whole);
}

ornapcl::FramePlan afresh(std::size_t count) { return {true, 0, count}; }
// The first step is the number already drawn, since steps count from 0; a count of 0 leaves the
// picture as it is.
ornapcl::FramePlan adds(std::size_t first, std::size_t count = 1) { return {false, first, count}; }

// In the row of moving frames each restart throws away the steps before it, so after the third
// frame 2 of 4 steps are drawn, and the last frame, allowed 3, adds the remaining 2. In the row
// that begins with no steps, the first frame has already cleared, so the next adds step 0 without
// clearing again.
INSTANTIATE_TEST_SUITE_P(
    Table, FramePlans,
    ::testing::Values(PlanCase{"a_step_a_frame_then_nothing",
                               3,
                               {{false, 1}, {false, 1}, {false, 1}, {false, 1}},
                               {afresh(1), adds(1), adds(2), adds(3, 0)},
                               true},
                      PlanCase{"runs_of_steps",
                               5,
                               {{false, 2}, {false, 2}, {false, 2}, {false, 2}},
                               {afresh(2), adds(2, 2), adds(4, 1), adds(5, 0)},
                               true},
                      PlanCase{"a_change_starts_over",
                               3,
                               {{false, 1}, {false, 1}, {true, 1}, {false, 1}},
                               {afresh(1), adds(1), afresh(1), adds(1)},
                               false},
                      PlanCase{"moving_frames_start_over_each",
                               4,
                               {{true, 2}, {true, 1}, {true, 2}, {false, 3}},
                               {afresh(2), afresh(1), afresh(2), adds(2, 2)},
                               true},
                      PlanCase{"a_change_once_whole",
                               2,
                               {{false, 1}, {false, 1}, {false, 1}, {true, 1}},
                               {afresh(1), adds(1), adds(2, 0), afresh(1)},
                               false},
                      PlanCase{"a_first_frame_of_no_steps_then_the_rest",
                               3,
                               {{false, 0}, {false, 1}, {false, 5}},
                               {afresh(0), adds(0), adds(1, 2)},
                               true},
                      PlanCase{"nothing_to_draw", 0, {{false, 1}, {false, 1}}, {afresh(0), adds(0, 0)}, true}),
    orna::test::caseName);

TEST(FramePlans, ANewLayerStartsOverAtItsFirstFrame) {
    ornapcl::Refinement refinement;
    refinement.reset(4);
    // Without a second argument a frame takes one step, which the two steps drawn after two calls
    // confirm.
    refinement.nextFrame(false);
    refinement.nextFrame(false);
    EXPECT_EQ(refinement.stepsDrawn(), 2u);
    refinement.reset(2);
    EXPECT_EQ(refinement.stepsDrawn(), 0u);
    EXPECT_TRUE(refinement.pending());
    // The call does not ask for a restart; reset alone makes the next frame clear the picture and
    // begin at step 0.
    EXPECT_TRUE(refinement.nextFrame(false) == afresh(1)) << "no earlier step counts for the new layer";
    EXPECT_TRUE(refinement.nextFrame(false) == adds(1));
    EXPECT_TRUE(refinement.whole());
}

}  // namespace

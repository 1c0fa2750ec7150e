// The global coordinate shift: the rule that decides it, and survey data read
// through it (UTM doubles in ASCII and binary PLY, registered PTX scans, real
// georeferenced files), against the files' own numbers in double.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loading/coordinate_shift.h"
#include "loading/float_precision.h"
#include "case_name.h"
#include "ply_builder.h"
#include "test_support.h"

namespace {

using orna::test::PlyBuilder;
using orna::test::PlyEncoding;
using orna::test::Wrapper;
using TORVEN_PCL::CoordinateShift;
using TORVEN_PCL::OpenOptions;
using TORVEN_PCL::ShiftMode;

// NaN serves both as a bad input and as the initial value of shift arrays: it equals nothing,
// itself included, so an axis that was never filled in cannot pass an equality check.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// In metres. It is both the largest error allowed on an axis and the northing spacing of the
// generated survey points, so neighbouring points are exactly one tolerance apart.
constexpr double kMillimetre = 1e-3;

CoordinateShift given(double x, double y, double z) { return {ShiftMode::given, x, y, z}; }

// ---------------------------------------------------------------- the rules

struct AxisCase {
    // The suites hand this to the name generator, so it must be unique within its suite and keep
    // to letters, digits and underscores, as GoogleTest requires of test names.
    const char* name;
    double coordinate;
    double shift;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages;
// without it the parameter would appear as raw bytes.
void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }

class AutomaticAxis : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AutomaticAxis, IsNoneWhereFloatsHoldMillimetresElseWholeKilometres) {
    const AxisCase& c = GetParam();
    const double shift = ornapcl::automaticShiftOf(c.coordinate);
    EXPECT_EQ(shift, c.shift);
    // The equality check above cannot see this, because -0.0 == 0.0 is true; the sign bit has to
    // be looked at separately.
    EXPECT_FALSE(std::signbit(shift) && shift == 0.0) << "a zero shift is +0";
}

// The boundary follows the float spacing: 1/2048 m just below 8192 and 1/1024 m from there on.
// Past it the coordinate goes to the nearest thousand, halves away from zero: 7651900 is 7651.9 km
// and gives 7652000, 7651500 also gives 7652000, and -7651499.9 gives -7651000. Values that are
// not finite give 0.
INSTANTIATE_TEST_SUITE_P(
    Rule, AutomaticAxis,
    ::testing::Values(AxisCase{"zero", 0.0, 0.0}, AxisCase{"minus_zero", -0.0, 0.0}, AxisCase{"elevation", 431.66, 0.0},
                      AxisCase{"just_under_8192", 8191.999, 0.0}, AxisCase{"minus_just_under_8192", -8191.999, 0.0},
                      AxisCase{"at_8192", 8192.0, 8000.0}, AxisCase{"minus_8192", -8192.0, -8000.0},
                      AxisCase{"near_9000", 9000.5, 9000.0}, AxisCase{"utm_easting", 500123.456, 500000.0},
                      AxisCase{"utm_northing", 7651900.0, 7652000.0},
                      AxisCase{"half_a_kilometre_rounds_away", 7651500.0, 7652000.0},
                      AxisCase{"negative_northing", -7651499.9, -7651000.0}, AxisCase{"beyond_float_range", 1e40, 1e40},
                      AxisCase{"nan", kNan, 0.0}, AxisCase{"infinity", kInf, 0.0},
                      AxisCase{"minus_infinity", -kInf, 0.0}),
    orna::test::caseName);

// A requested shift, an optional first vertex and the resulting shift for each axis. When
// hasVertex is false the numbers in vertex are placeholders that the test does not pass on.
struct DecideCase {
    const char* name;
    CoordinateShift requested;
    bool hasVertex;
    double vertex[3];
    double expected[3];
};
void PrintTo(const DecideCase& c, std::ostream* os) { *os << c.name; }

class Decide : public ::testing::TestWithParam<DecideCase> {};

TEST_P(Decide, GivesTheShiftOfTheMode) {
    const DecideCase& c = GetParam();
    // A null pointer is how decideShift is told that there is no vertex to go by.
    const ornapcl::Shift shift = ornapcl::decideShift(c.requested, c.hasVertex ? c.vertex : nullptr);
    for (int a = 0; a < 3; ++a) {
        const double axis = shift[static_cast<std::size_t>(a)];
        // This also rules out NaN, which would compare unequal to any expected number; so a
        // request that is not finite has to come out as a real zero.
        EXPECT_EQ(axis, c.expected[a]) << "axis " << a;
        EXPECT_FALSE(axis == 0.0 && std::signbit(axis)) << "axis " << a << " is -0";
    }
}

// Axes are decided independently: in the NaN vertex case x and z fall back to 0 while y still gets
// 7652000. A given shift is taken unrounded, with or without a vertex, and a mode value outside
// the known ones acts as none even though it carries 1, 2, 3.
INSTANTIATE_TEST_SUITE_P(
    Rule, Decide,
    ::testing::Values(
        DecideCase{"none_ignores_the_vertex", {ShiftMode::none}, true, {500000, 7651900, 430}, {0, 0, 0}},
        DecideCase{"automatic_per_axis", {}, true, {500000.25, 7651900.75, 431.66}, {500000, 7652000, 0}},
        DecideCase{"automatic_without_a_vertex", {}, false, {0, 0, 0}, {0, 0, 0}},
        DecideCase{"automatic_small_coordinates", {}, true, {-12.5, 300.0, 8191.0}, {0, 0, 0}},
        DecideCase{"automatic_nan_vertex", {}, true, {kNan, 7651900, -kInf}, {0, 7652000, 0}},
        DecideCase{"given_as_given", given(499500.5, -7651800.25, 400), false, {0, 0, 0}, {499500.5, -7651800.25, 400}},
        DecideCase{"given_ignores_the_vertex", given(1, 2, 3), true, {500000, 7651900, 430}, {1, 2, 3}},
        DecideCase{"given_not_finite_is_zero", given(kNan, kInf, -kInf), false, {0, 0, 0}, {0, 0, 0}},
        DecideCase{"given_minus_zero_is_plus_zero", given(-0.0, 5, -0.0), false, {0, 0, 0}, {0, 5, 0}},
        DecideCase{"unknown_mode_is_none", {static_cast<ShiftMode>(7), 1, 2, 3}, true, {9e5, 9e5, 9e5}, {0, 0, 0}}),
    orna::test::caseName);

// The step against the float library's own neighbour of the value.
TEST(FloatStep, IsTheDistanceToTheNextFloatAwayFromZero) {
    // The list covers zero, a subnormal, a negative value and exact powers of two. Powers of two
    // matter because the spacing differs on their two sides: at 8192 it is 1/1024 going up but
    // 1/2048 going down, and the step away from zero is the one wanted.
    for (const double m : {0.0, 1e-40, 1.0, 431.66, 8191.9, 8192.0, 9000.5, 16384.0, 500000.0, 637012.24, 7651900.0,
                           -7651900.0, 16777216.0, 1234567890.12345, 1e30}) {
        // Taking the magnitude first makes "towards infinity" mean "away from zero" for negative
        // inputs as well.
        const float f = std::fabs(static_cast<float>(m));
        const double next = static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity()));
        EXPECT_EQ(ornapcl::floatStepAt(m), next - static_cast<double>(f)) << m;
    }
    EXPECT_EQ(ornapcl::floatStepAt(8192.0), 1.0 / 1024) << "from 8192 on, about a millimetre";
    // 7651900 lies between 2^22 and 2^23, and a float has 23 fraction bits, so neighbours there
    // are 2^-1 apart.
    EXPECT_EQ(ornapcl::floatStepAt(7651900.0), 0.5) << "a UTM northing: half a metre";
    // Checked apart from the loop because the next float after FLT_MAX is infinity and the
    // difference would be infinite; the expected step is that of its own binade, 2^(127-23).
    EXPECT_EQ(ornapcl::floatStepAt(FLT_MAX), std::ldexp(1.0, 104));
    // 1e39 is finite as a double but beyond the float range, so it counts with NaN and infinity
    // and has no step.
    for (const double m : {kNan, kInf, 1e39}) EXPECT_EQ(ornapcl::floatStepAt(m), 0.0) << m;
}

// ---------------------------------------------------------------- survey files

// A point's world coordinates: what the layer holds plus its shift, in double.
struct World {
    double x, y, z;
};

// Each float is widened before the shift is added. Adding in float would round the sum back to the
// coarse steps of far coordinates and hide the precision the layer really kept: -99.999 + 7652000
// would land on a half-metre step.
std::vector<World> worldOf(const Wrapper& w, int layer) {
    double shift[3] = {kNan, kNan, kNan};
    EXPECT_TRUE(w.layerShift(layer, shift));
    std::vector<World> points;
    for (const auto& p : w.layerCloud(layer)->points)
        points.push_back({static_cast<double>(p.x) + shift[0], static_cast<double>(p.y) + shift[1],
                          static_cast<double>(p.z) + shift[2]});
    return points;
}

// The largest difference on any axis of any point; infinity when the counts differ.
double worstError(const std::vector<World>& got, const std::vector<World>& want) {
    // Infinity fails the millimetre checks, and returning here keeps the loop from indexing past
    // the end of the shorter vector.
    if (got.size() != want.size()) return kInf;
    double worst = 0.0;
    for (std::size_t i = 0; i < got.size(); ++i)
        worst = std::max(
            {worst, std::fabs(got[i].x - want[i].x), std::fabs(got[i].y - want[i].y), std::fabs(got[i].z - want[i].z)});
    return worst;
}

// Counts exact double values without a tolerance, so points merge just when rounding gave them the
// same northing. That reveals collapsed points, which a maximum error alone does not show.
std::size_t distinctNorthings(const std::vector<World>& points) {
    std::set<double> ys;
    for (const World& p : points) ys.insert(p.y);
    return ys.size();
}

// Unlike worldOf, this does not check the result of layerShift; if nothing was written the NaNs
// stay and the caller's comparison with the expected vector fails.
std::vector<double> shiftOf(const Wrapper& w, int layer) {
    double shift[3] = {kNan, kNan, kNan};
    w.layerShift(layer, shift);
    return {shift[0], shift[1], shift[2]};
}

// The wrapper is assigned inside the lambda because the call has to run while standard output is
// being captured, which keeps the loader's messages out of the test log.
Wrapper openQuietly(const std::string& base, const OpenOptions& options) {
    Wrapper w;
    orna::test::captureStdout([&] { w = Wrapper::open(base.c_str(), options); });
    return w;
}

// Sets two options and leaves the rest, such as the thread count, at their defaults; an empty
// shift argument therefore means the default mode, automatic.
OpenOptions withShift(const CoordinateShift& shift) {
    OpenOptions options;
    options.convertPtx = false;
    options.shift = shift;
    return options;
}

enum class Number { float64, float32, int32 };

// These are the PLY type keywords written into the header, so they must match the way held()
// narrows the same number.
const char* typeName(Number n) { return n == Number::float64 ? "double" : n == Number::float32 ? "float" : "int"; }

// What a file of that number type holds for `v`.
double held(Number n, double v) {
    // Through memory: g++ 12.2 at -O2 drops the float round trip of two such
    // values stored side by side (out->x = (double)(float)a; out->y = (double)(float)b).
    volatile float narrowed = static_cast<float>(v);
    if (n == Number::float32) return static_cast<double>(narrowed);
    // Rounding here, before the value is recorded, makes the expected point equal to the integer
    // that the file stores.
    if (n == Number::int32) return std::round(v);
    return v;
}

// `count` points from `origin`, a millimetre apart in northing (every one its own
// northing), in a file of that encoding and number type; with `listFirst`, a list
// property before the coordinates. Returns the file and puts the numbers it holds in `points`.
std::string surveyFile(PlyEncoding encoding, Number number, bool listFirst, const World& origin, int count,
                       std::vector<World>& points) {
    PlyBuilder ply(encoding);
    ply.element("vertex", static_cast<std::uint64_t>(count));
    if (listFirst) ply.property("list uchar int tags");
    const std::string type = typeName(number);
    ply.properties({type + " x", type + " y", type + " z", "uchar red", "uchar green", "uchar blue"});
    // Integers need a whole metre between points: with a millimetre step almost all of them would
    // round to the same northing, and the count of distinct northings would prove little.
    const double step = number == Number::int32 ? 1.0 : kMillimetre;
    points.clear();
    for (int i = 0; i < count; ++i) {
        // The same held() values go into points and into the file, so tests compare with what the
        // file contains and not with the ideal position. The modulo keeps the elevation within 0.3
        // m of its origin however many points are asked for.
        const World p{held(number, origin.x + 0.0137 * i), held(number, origin.y + step * i),
                      held(number, origin.z + 0.0003 * (i % 1000))};
        points.push_back(p);
        std::vector<double> values;
        // A PLY list is its length followed by its items: 2, then two tags. Being of variable size
        // by declaration, it makes the reader work out where x starts in each record.
        if (listFirst) values = {2, static_cast<double>(i % 7), 9};
        for (const double v : {p.x, p.y, p.z, static_cast<double>(i % 256), 7.0, 200.0}) values.push_back(v);
        ply.record(values);
    }
    return ply.str();
}

// One generated file, the shift requested for it and the shift the layer must report. The last
// field selects which precision the test demands: the file's own numbers, or the visible loss of
// plain floats.
struct SurveyCase {
    const char* name;
    PlyEncoding encoding;
    Number number;
    bool listFirst;
    World origin;
    CoordinateShift requested;
    double expected[3];
    bool toTheMillimetre;  // and every northing of the file kept apart
};
void PrintTo(const SurveyCase& c, std::ostream* os) { *os << c.name; }

// Chosen so that the axes behave differently under the automatic rule: the easting is already a
// whole kilometre and leaves 0, the northing leaves -100 from 7652000, and the elevation is below
// 8192 and is not shifted.
const World kUtm{500000.0, 7651900.0, 431.66};

class SurveyShift : public ::testing::TestWithParam<SurveyCase> {};

TEST_P(SurveyShift, KeepsWorldCoordinatesToTheMillimetre) {
    const SurveyCase& c = GetParam();
    orna::test::TempDir dir;
    std::vector<World> file;
    const std::string base = dir.write("site.ply", surveyFile(c.encoding, c.number, c.listFirst, c.origin, 3000, file));
    const Wrapper w = openQuietly(base, withShift(c.requested));
    // Fatal, since the comparisons that follow mean nothing if points are missing.
    ASSERT_EQ(w.layerPoints(0), 3000);
    EXPECT_EQ(shiftOf(w, 0), std::vector<double>(c.expected, c.expected + 3));

    const std::vector<World> world = worldOf(w, 0);
    const double worst = worstError(world, file);
    if (c.toTheMillimetre) {
        EXPECT_LE(worst, kMillimetre);
        // With doubles in the file both counts are 3000. With floats in the file the neighbours
        // had already merged before loading, and the check is that the shift merges no more of
        // them.
        EXPECT_EQ(distinctNorthings(world), distinctNorthings(file));
    } else {
        // What floats alone make of far coordinates: half a metre steps at the northing.
        EXPECT_GT(worst, 0.1);
        // 3000 northings a millimetre apart span about 3 m, and half-metre steps leave 7 distinct
        // values there, well below the limit of 30.
        EXPECT_LT(distinctNorthings(world), distinctNorthings(file) / 100);
    }
    // Layers a float holds as they are come out bit for bit as without any shift.
    if (c.expected[0] == 0.0 && c.expected[1] == 0.0 && c.expected[2] == 0.0) {
        // The path constructor applies no shift, so it gives the reference to compare with. This
        // covers both the cases that ask for none and the small coordinates for which automatic
        // decides on none.
        std::unique_ptr<Wrapper> plain;
        orna::test::captureStdout([&] { plain = std::make_unique<Wrapper>(base.c_str()); });
        const auto& ours = w.layerCloud(0)->points;
        const auto& theirs = plain->layerCloud(0)->points;
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            // Compares the bytes of x, y and z together, which relies on the three floats being
            // adjacent in the point type. Unlike ==, it tells -0 from +0.
            ASSERT_EQ(std::memcmp(&ours[i].x, &theirs[i].x, 3 * sizeof(float)), 0) << "point " << i;
            ASSERT_EQ(ours[i].rgba, theirs[i].rgba) << "point " << i;
        }
    }
}

// The none cases are the control: they use the same file as the automatic and given ones and must
// lose precision, which shows that the data is hard enough for the passing cases to mean
// something.
INSTANTIATE_TEST_SUITE_P(
    Survey, SurveyShift,
    ::testing::Values(
        SurveyCase{"utm_ascii_double_automatic",
                   PlyEncoding::ascii,
                   Number::float64,
                   false,
                   kUtm,
                   {},
                   {500000, 7652000, 0},
                   true},
        SurveyCase{"utm_binary_little_endian_double_automatic",
                   PlyEncoding::binaryLittleEndian,
                   Number::float64,
                   false,
                   kUtm,
                   {},
                   {500000, 7652000, 0},
                   true},
        SurveyCase{"utm_binary_big_endian_double_automatic",
                   PlyEncoding::binaryBigEndian,
                   Number::float64,
                   false,
                   kUtm,
                   {},
                   {500000, 7652000, 0},
                   true},
        SurveyCase{"utm_ascii_list_before_the_coordinates",
                   PlyEncoding::ascii,
                   Number::float64,
                   true,
                   kUtm,
                   {},
                   {500000, 7652000, 0},
                   true},
        SurveyCase{"utm_binary_list_before_the_coordinates",
                   PlyEncoding::binaryLittleEndian,
                   Number::float64,
                   true,
                   kUtm,
                   {},
                   {500000, 7652000, 0},
                   true},
        SurveyCase{"utm_binary_int_automatic",
                   PlyEncoding::binaryLittleEndian,
                   Number::int32,
                   false,
                   {500123, 7651987, 431},
                   {},
                   {500000, 7652000, 0},
                   true},
        // The file's floats already lost the millimetres; the shift keeps what they hold.
        SurveyCase{"utm_binary_float_automatic",
                   PlyEncoding::binaryLittleEndian,
                   Number::float32,
                   false,
                   kUtm,
                   {},
                   {500000, 7652000, 0},
                   true},
        SurveyCase{"utm_binary_big_endian_float_automatic",
                   PlyEncoding::binaryBigEndian,
                   Number::float32,
                   false,
                   kUtm,
                   {},
                   {500000, 7652000, 0},
                   true},
        SurveyCase{"utm_ascii_given",
                   PlyEncoding::ascii,
                   Number::float64,
                   false,
                   kUtm,
                   given(499500.5, 7651800.25, 400),
                   {499500.5, 7651800.25, 400},
                   true},
        SurveyCase{"utm_binary_given",
                   PlyEncoding::binaryLittleEndian,
                   Number::float64,
                   false,
                   kUtm,
                   given(499500.5, 7651800.25, 400),
                   {499500.5, 7651800.25, 400},
                   true},
        SurveyCase{
            "utm_ascii_none", PlyEncoding::ascii, Number::float64, false, kUtm, {ShiftMode::none}, {0, 0, 0}, false},
        SurveyCase{"utm_binary_none",
                   PlyEncoding::binaryLittleEndian,
                   Number::float64,
                   false,
                   kUtm,
                   {ShiftMode::none},
                   {0, 0, 0},
                   false},
        SurveyCase{"small_ascii_automatic_is_none",
                   PlyEncoding::ascii,
                   Number::float64,
                   false,
                   {-12.5, 300.0, 5.0},
                   {},
                   {0, 0, 0},
                   true},
        SurveyCase{"small_binary_float_automatic_is_none",
                   PlyEncoding::binaryLittleEndian,
                   Number::float32,
                   false,
                   {-12.5, 300.0, 5.0},
                   {},
                   {0, 0, 0},
                   true}),
    orna::test::caseName);

// Float coordinates of every magnitude, subnormals and the largest included,
// under a shift: each layer float is float(double(f) - shift), bit for bit,
// whether the shift is itself a float (subtracted in float) or not.
struct FloatShiftCase {
    const char* name;
    PlyEncoding encoding;
    CoordinateShift shift;
};
void PrintTo(const FloatShiftCase& c, std::ostream* os) { *os << c.name; }

class FloatsUnderAShift : public ::testing::TestWithParam<FloatShiftCase> {};

TEST_P(FloatsUnderAShift, AreTheDoubleDifferenceNarrowed) {
    const FloatShiftCase& c = GetParam();
    // The hand-picked head holds the edges: both zeros, the smallest normal and subnormal floats,
    // the largest ones, and values close to the shifts used below. The generated tail fills up to
    // 3000.
    std::vector<float> values = {0.0f,         -0.0f,   1.0f,     -1.0f,       FLT_MIN,    -FLT_MIN,
                                 FLT_TRUE_MIN, FLT_MAX, -FLT_MAX, 16777216.0f, 7651900.0f, 500000.03125f};
    std::uint32_t bits = 12345;
    while (values.size() < 3000) {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined, and the fixed seed makes
        // each run test the same values.
        bits = bits * 1664525u + 1013904223u;  // every exponent, both signs
        float f;
        std::memcpy(&f, &bits, sizeof f);
        // Bit patterns with an all-ones exponent are infinities or NaNs and are dropped, so the
        // loop counts accepted values and not attempts.
        if (std::isfinite(f)) values.push_back(f);
    }
    PlyBuilder ply(c.encoding);
    ply.element("vertex", values.size()).properties(orna::test::kPlyXyzRgb);
    // Each value appears on x, y and z in three different records, wrapping at the end, so it
    // meets the shift of each axis. The check below finds the source value with the same (i + a)
    // index.
    for (std::size_t i = 0; i < values.size(); ++i)
        ply.record(values[i], values[(i + 1) % values.size()], values[(i + 2) % values.size()], 1, 2, 3);
    orna::test::TempDir dir;
    const Wrapper w = openQuietly(dir.write("floats.ply", ply.str()), withShift(c.shift));
    const double shift[3] = {c.shift.x, c.shift.y, c.shift.z};
    const float infinity = std::numeric_limits<float>::infinity();
    // Converting a double outside the float range is not defined by C++, so overflow is spelled
    // out. The limit is the midpoint between FLT_MAX and 2^128: from there on rounding to nearest
    // gives infinity, and below it gives FLT_MAX. For example -FLT_MAX minus a shift of FLT_MAX
    // must become minus infinity.
    const auto narrowed = [infinity](double d) {
        return std::fabs(d) >= 0x1.ffffffp127 ? (d > 0 ? infinity : -infinity) : static_cast<float>(d);
    };
    const auto& points = w.layerCloud(0)->points;
    ASSERT_EQ(points.size(), values.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float got[3] = {points[i].x, points[i].y, points[i].z};
        for (std::size_t a = 0; a < 3; ++a) {
            const float want = narrowed(static_cast<double>(values[(i + a) % values.size()]) - shift[a]);
            // Bitwise, because signs of zero count: where an axis has shift 0, a -0.0 in the file
            // must still be -0.0 in the layer.
            ASSERT_EQ(std::memcmp(&got[a], &want, sizeof want), 0)
                << "point " << i << " axis " << a << ": " << got[a] << " instead of " << want;
        }
    }
}

// 500000, 7652000 and -0.5 are exact floats; 7651800.3 and 0.1 are not. Neither is 1234568000,
// although it is a whole number of kilometres: floats there are 128 apart and it falls halfway
// between two of them.
INSTANTIATE_TEST_SUITE_P(
    Survey, FloatsUnderAShift,
    ::testing::Values(
        FloatShiftCase{"shift_of_floats", PlyEncoding::binaryLittleEndian, given(500000, 7652000, -0.5)},
        FloatShiftCase{"shift_beyond_floats", PlyEncoding::binaryLittleEndian, given(7651800.3, 1234568000, 0.1)},
        FloatShiftCase{"largest_float_shift", PlyEncoding::binaryLittleEndian, given(FLT_MAX, -FLT_MAX, 0)},
        FloatShiftCase{"other_byte_order", PlyEncoding::binaryBigEndian, given(500000, 7651800.3, 0)}),
    orna::test::caseName);

// ---------------------------------------------------------------- whole sets

// A base of UTM doubles, a binary float companion and one whose own first
// vertex lies 11 km east, which alone would round to another shift.
class SurveySet : public ::testing::Test {
protected:
    // Each surveyFile call also fills the matching entry of layers_ with the numbers the file
    // holds. The third file starts at easting 511000.4, which by itself would round to 511000;
    // under the base's 500000 it leaves about 11000, where float rounding is still below half a
    // millimetre.
    void SetUp() override {
        base_ = dir_.write("site.ply", surveyFile(PlyEncoding::ascii, Number::float64, false, kUtm, 500, layers_[0]));
        dir_.write("site.RGB.ply",
                   surveyFile(PlyEncoding::binaryLittleEndian, Number::float32, false, kUtm, 500, layers_[1]));
        dir_.write("site.THERMAL.ply", surveyFile(PlyEncoding::binaryBigEndian, Number::float64, false,
                                                  {511000.4, 7651900.0, 431.66}, 500, layers_[2]));
    }
    orna::test::TempDir dir_;
    std::string base_;
    std::vector<World> layers_[3];  // in layer order: XYZ, RGB, THERMAL
};

TEST_F(SurveySet, EveryLayerTakesTheShiftOfTheBaseAndTheMarkerToo) {
    // The outcome must not depend on whether the layers are read by one thread or several, so the
    // same checks run for both.
    for (const int threads : {1, 3}) {
        OpenOptions options = withShift({});
        options.threads = threads;
        Wrapper w = openQuietly(base_, options);
        orna::test::captureStdout([&] { w.procesar(); });
        // The fourth layer comes from procesar; the count is fatal because the loops below index
        // layers 0 to 3.
        ASSERT_EQ(w.nmodos(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(shiftOf(w, i), (std::vector<double>{500000, 7652000, 0})) << "layer " << i;
        for (int i = 0; i < 3; ++i) EXPECT_LE(worstError(worldOf(w, i), layers_[i]), kMillimetre) << "layer " << i;
        EXPECT_LE(worstError(worldOf(w, 3), layers_[0]), kMillimetre) << "the marker is layer 0";
    }
}

// Pins the defaults of three ways to load the same file: open shifts automatically, while the path
// constructor and leerFicheroPLY_PCL leave coordinates as plain floats. Callers of the last two
// get unshifted values without asking.
TEST_F(SurveySet, DefaultsAutomaticForOpenNoneForThePathConstructorAndTheLayerReader) {
    EXPECT_EQ(OpenOptions{}.shift.mode, ShiftMode::automatic);
    Wrapper opened;
    orna::test::captureStdout([&] { opened = Wrapper::open(base_.c_str()); });
    EXPECT_EQ(shiftOf(opened, 0), (std::vector<double>{500000, 7652000, 0}));

    std::unique_ptr<Wrapper> constructed;
    orna::test::captureStdout([&] { constructed = std::make_unique<Wrapper>(base_.c_str()); });
    Wrapper alone;
    orna::test::captureStdout([&] { alone.leerFicheroPLY_PCL(base_.c_str(), false); });
    for (const Wrapper* w : {constructed.get(), &alone}) {
        EXPECT_EQ(shiftOf(*w, 0), (std::vector<double>{0, 0, 0}));
        const auto& points = w->layerCloud(0)->points;
        ASSERT_EQ(points.size(), layers_[0].size());
        // Exact equality: with no shift the layer must hold the plain float narrowing of the
        // file's double.
        for (std::size_t i = 0; i < points.size(); ++i)
            ASSERT_EQ(points[i].y, static_cast<float>(layers_[0][i].y)) << "point " << i << " as floats hold it";
    }
}

TEST_F(SurveySet, ABaseWithoutVerticesLeavesTheShiftToTheFirstLayerWithOne) {
    PlyBuilder empty;
    empty.element("vertex", 0).properties(orna::test::kPlyXyz);
    // Overwrites the base written by SetUp. The empty layer stays in the set as layer 0 and
    // reports the common shift too. That shift comes from the RGB file, the next in order; had the
    // thermal one decided, the easting would be 511000.
    dir_.write("site.ply", empty.str());
    Wrapper w = openQuietly(base_, withShift({}));
    ASSERT_EQ(w.nmodos(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shiftOf(w, i), (std::vector<double>{500000, 7652000, 0})) << "layer " << i;
}

// A given shift on an axis the file does not name: that coordinate is 0 in the world.
TEST(SurveyShiftAxes, AnUndeclaredAxisIsZeroInTheWorld) {
    for (const PlyEncoding encoding : {PlyEncoding::ascii, PlyEncoding::binaryLittleEndian}) {
        orna::test::TempDir dir;
        PlyBuilder ply(encoding);
        ply.element("vertex", 2).properties({"double x", "double y"}).record(500001.5, 7651900.25).record(500002, 7.0);
        const std::string base = dir.write("flat.ply", ply.str());
        Wrapper w;
        ::testing::internal::CaptureStderr();  // PCL's words for the missing fields
        // The shift of 100 on z is the point here: the layer has to hold -100 for the world value
        // to come out as 0. The northing gets shift 0 and is therefore not compared, since a float
        // cannot hold 7651900.25.
        w = openQuietly(base, withShift(given(500000, 0, 100)));
        ::testing::internal::GetCapturedStderr();
        const std::vector<World> world = worldOf(w, 0);
        ASSERT_EQ(world.size(), 2u);
        EXPECT_EQ(world[0].x, 500001.5);
        EXPECT_EQ(world[0].z, 0.0);
        EXPECT_EQ(world[1].z, 0.0);
    }
}

// ---------------------------------------------------------------- real files and scans

TEST(SurveyFixtures, DoublesFarBeyondWhatFloatsHoldComeBackToTheMillimetre) {
    ORNA_REQUIRE_FIXTURE(fixture, "ply/pdal_issue_2421.ply");
    orna::test::TempDir dir;
    const std::string text = orna::test::readFile(fixture);
    const std::string base = dir.write("issue.ply", text);
    // The file's own numbers: the line after end_header.
    const std::string data = text.substr(text.find("end_header\n") + 11);
    // strtod moves end past each number it reads, so the three calls walk along the line. This
    // works because the file is ASCII and its vertex starts with x, y and z.
    char* end = nullptr;
    World file{};
    file.x = std::strtod(data.c_str(), &end);
    file.y = std::strtod(end, &end);
    file.z = std::strtod(end, &end);
    // Confirms that the right line was parsed before anything is measured against it.
    ASSERT_EQ(file.z, 1234567890.12345);

    const Wrapper shifted = openQuietly(base, withShift({}));
    // 1234567890.12345 rounds to 1234568000 and leaves about -109.877, which a float holds to
    // within a few micrometres.
    EXPECT_EQ(shiftOf(shifted, 0), (std::vector<double>{0, 12000, 1234568000}));
    EXPECT_LE(worstError(worldOf(shifted, 0), {file}), kMillimetre);
    // Floats alone step by 128 m there.
    const Wrapper plain = openQuietly(base, withShift({ShiftMode::none}));
    // The nearest float to the file's z is 1234567936, almost 46 m away.
    EXPECT_GT(worstError(worldOf(plain, 0), {file}), 1.0);
}

// The points of a PTX file in world coordinates, worked out here from its text:
// p' = [x y z 1] M, M the 4x4 matrix of lines 6-9 of each scan.
std::vector<World> registeredPoints(const std::string& ptx, bool allScans) {
    std::istringstream in(ptx);
    std::vector<World> points;
    std::string line;
    // Skips lines that are empty or hold just spaces, leaves the next one in line, and returns
    // false at the end of the input, which ends the scan loop.
    const auto nextLine = [&]() {
        while (std::getline(in, line))
            if (line.find_first_not_of(' ') != std::string::npos) return true;
        return false;
    };
    while (nextLine()) {
        const long long columns = std::atoll(line.c_str());
        nextLine();
        const long long rows = std::atoll(line.c_str());
        // Passes over the scanner position and its three axes; the matrix that follows is what
        // places the points.
        for (int i = 0; i < 4; ++i) nextLine();
        double m[4][4];
        for (auto& row : m) {
            nextLine();
            std::istringstream values(line);
            for (double& v : row) values >> v;
        }
        // The count is tested before a line is read. In the other order the loop would swallow the
        // first header line of the next scan.
        for (long long k = 0; k < columns * rows && nextLine(); ++k) {
            double p[3];
            std::istringstream values(line);
            values >> p[0] >> p[1] >> p[2];
            World w{};
            double* out[3] = {&w.x, &w.y, &w.z};
            // Points are row vectors, so the translation sits in the fourth row of the matrix,
            // m[3], and not in its fourth column.
            for (int c = 0; c < 3; ++c) *out[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
            points.push_back(w);
        }
        if (!allScans) break;
    }
    return points;
}

// Converts `scan` registered into a directory of its own and opens the output as a capture set.
void convertAndOpen(const std::string& scan, bool allScans, const CoordinateShift& shift,
                    const orna::test::TempDir& out, Wrapper& opened) {
    // A named string, because the options keep just a pointer to its characters and it has to
    // outlive the conversion.
    const std::string output = out.path() + "/site.ply";
    TORVEN_PCL::ConvertOptions options;
    options.registered = true;
    options.allScans = allScans;
    options.output = output.c_str();
    TORVEN_PCL::ConvertResult result;
    orna::test::captureStdout([&] { result = Wrapper::convertScan(scan.c_str(), options); });
    // ASSERT macros return from the enclosing function and need it to return void, which is why
    // the opened wrapper is an output parameter.
    ASSERT_TRUE(result.ok) << result.error;
    opened = openQuietly(output, withShift(shift));
}

TEST(SurveyScans, ARegisteredScanFarFromTheOriginReadsBackToTheMillimetre) {
    // 20 x 10 points around a scanner turned 30 degrees about z and standing at a UTM position.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    std::ostringstream ptx;
    // 17 significant digits bring a double back exactly, so the text given to the converter and to
    // registeredPoints loses nothing.
    ptx.precision(17);
    ptx << "20\n10\n500123.456 7651987.654 431.21\n1 0 0\n0 1 0\n0 0 1\n";
    // With row vectors, the rows (c, s) and (-s, c) turn by +30 degrees. No newline ends the last
    // row because each point below starts with its own.
    ptx << c << " " << s << " 0 0\n" << -s << " " << c << " 0 0\n0 0 1 0\n500123.456 7651987.654 431.21 1";
    for (int k = 0; k < 200; ++k)
        ptx << "\n" << 10 + 0.0131 * (k % 20) << " " << -5 + 0.0173 * (k / 20) << " " << 1.5 + 0.001 * k << " 0.5";
    orna::test::TempDir dir, out;
    const std::string scan = dir.write("site.ptx", ptx.str());
    const std::vector<World> expected = registeredPoints(ptx.str(), false);
    ASSERT_EQ(expected.size(), 200u);

    Wrapper shifted;
    convertAndOpen(scan, false, {}, out, shifted);
    // The first point is (10, -5), which the matrix takes to about (500134.6, 7651988.3), hence
    // these whole kilometres. The next check also needs the converted PLY to carry more than float
    // precision, or the northing would be off by up to a quarter of a metre.
    EXPECT_EQ(shiftOf(shifted, 0), (std::vector<double>{500000, 7652000, 0}));
    EXPECT_LE(worstError(worldOf(shifted, 0), expected), kMillimetre);
    Wrapper plain;
    // Converts into the same directory, so this replaces the site.ply opened before; the shifted
    // wrapper has already been checked.
    convertAndOpen(scan, false, {ShiftMode::none}, out, plain);
    EXPECT_GT(worstError(worldOf(plain, 0), expected), 0.1) << "floats alone step by half a metre";
}

struct ScanFixture {
    const char* file;
    bool allScans;
    std::size_t points;
};
void PrintTo(const ScanFixture& c, std::ostream* os) { *os << c.file; }

class RegisteredFixture : public ::testing::TestWithParam<ScanFixture> {};

TEST_P(RegisteredFixture, ReadsBackToTheMillimetreWithTheAutomaticShift) {
    const ScanFixture& c = GetParam();
    ORNA_REQUIRE_FIXTURE(fixture, std::string("ptx/") + c.file);
    const std::vector<World> expected = registeredPoints(orna::test::readFile(fixture), c.allScans);
    // Checks the test's own PTX reading against the known number of points, so a parsing slip here
    // is not taken for an error of the converter.
    ASSERT_EQ(expected.size(), c.points);
    orna::test::TempDir out;
    Wrapper shifted;
    convertAndOpen(fixture, c.allScans, {}, out, shifted);
    double shift[3];
    shifted.layerShift(0, shift);
    // The exact kilometres are left open; what matters is that easting and northing were shifted
    // at all.
    EXPECT_NE(shift[0], 0.0);
    EXPECT_NE(shift[1], 0.0);
    EXPECT_EQ(shift[2], 0.0) << "elevations are held to the millimetre as they are";
    EXPECT_LE(worstError(worldOf(shifted, 0), expected), kMillimetre);
    Wrapper plain;
    convertAndOpen(fixture, c.allScans, {ShiftMode::none}, out, plain);
    // Shows that these scans do lie far enough out to need the shift; without this the check above
    // could pass on coordinates that floats hold anyway.
    EXPECT_GT(worstError(worldOf(plain, 0), expected), 2 * kMillimetre);
}

// The names come from the file names, which contain dots and hyphens that GoogleTest does not
// accept, so they go through fixtureTestName. The second scan file is read with all its scans, the
// first with just one.
INSTANTIATE_TEST_SUITE_P(Fixtures, RegisteredFixture,
                         ::testing::Values(ScanFixture{"pdal_1.2-with-color.ptx", false, 1065},
                                           ScanFixture{"pdal_multiple-and-transform.ptx", true, 8}),
                         [](const auto& tc) { return orna::test::fixtureTestName(tc.param.file); });

}  // namespace

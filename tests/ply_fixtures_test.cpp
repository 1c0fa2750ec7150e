// Every third-party PLY sample through the reader, as one layer of its own.
//
// Binary files: their expected points are decoded here from the file's own
// bytes. ASCII files: columns by the vertex properties' names, tokens split at
// single blanks; their expected points were worked out by hand from the data
// lines with those rules.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loading/ply_layer_reader.h"
#include "platform/byte_source.h"
#include "test_support.h"

namespace {

using orna::test::Access;
using orna::test::Wrapper;

struct Point {
    int index;
    double x, y, z;
    int r, g, b;
};

// Where a binary file keeps its vertices: after `skip` payload bytes, records
// of `record` bytes, coordinates of `coordBytes` each, uchar colour at
// `colourAt` (-1: none, so the layer is grey).
struct Layout {
    std::size_t skip;
    std::size_t record;
    int coordBytes;
    bool bigEndian;
    int colourAt;
};

struct Fixture {
    const char* file;
    int points;
    bool binary;
    std::vector<Point> ascii;  // expected points of an ASCII file
    Layout layout;             // a binary file's vertex layout
};

const Fixture kFixtures[] = {
    {"assimp_Wuson.ply",
     11184,
     false,
     {{0, 0.163313, 0.540615, -0.268688, 128, 128, 128}, {11183, -0.338613, 1.069065, -1.146774, 128, 128, 128}},
     {}},
    {"assimp_cube.ply", 8, false, {{1, 0, 0, 1, 128, 128, 128}, {7, 1, 1, 0, 128, 128, 128}}, {}},
    {"assimp_float-color.ply", 3, false, {{1, 100, 0, 0, 0, 0, 1}}, {}},
    {"assimp_issue623.ply",
     24,
     false,
     {{0, 7.941797, 1.432409, -0.927566, 128, 128, 128}, {23, 4.188114, 1.432409, 2.826117, 128, 128, 128}},
     {}},
    {"assimp_points.ply", 4, false, {{1, 0, 0, 1, 255, 0, 255}, {3, 0, 1, 1, 0, 255, 255}}, {}},
    // Normals before the colours, and the faces' own red, green, blue after them.
    {"cgal_colored_tetra.ply", 4, false, {{0, 0, 0, 0, 255, 255, 0}, {2, 0, 1, 0, 128, 0, 255}}, {}},
    {"cgal_colors.ply", 3, false, {{0, 0, 0, 0, 255, 0, 0}, {1, 0, 0, 1, 0, 255, 0}}, {}},
    {"cgal_example.ply", 3, false, {{0, 0, 0, 0, 255, 0, 0}, {2, 0, 1, 0, 0, 0, 255}}, {}},
    {"easy3d_bunny.ply", 15447, true, {}, {0, 12, 4, false, -1}},
    {"meshlab_T.ply", 20, false, {{0, 1, 1, -1, 128, 128, 128}, {19, 0.999999, -3, -1, 128, 128, 128}}, {}},
    {"meshlab_brain.ply", 18844, true, {}, {0, 12, 4, false, -1}},
    {"meshlab_matteonormb.ply",
     292,
     false,
     {{0, -102.203, -377.454, -608, 128, 128, 128}, {291, 300.059, -329.238, -564.066, 128, 128, 128}},
     {}},
    // "element vertex       6789": blanks between the words of a header line do not matter.
    {"meshlab_screwdriver.ply", 6789, true, {}, {0, 16, 4, true, -1}},
    {"open3d_bathtub_0154_voxel.ply", 18733, true, {}, {32, 24, 8, false, -1}},
    {"open3d_fragment_002.ply", 3053, true, {}, {0, 51, 8, false, 48}},
    // A lower-case "intensity" and no colour: the grey of each value over the
    // layer's range, (v - min) / (max - min) * 255 truncated (uchar 0..255 here).
    {"open3d_test_sample_custom.ply",
     7,
     false,
     {{1, 0.053054, 8.38004, -0.198, 41, 41, 41},
      {2, 0, 8.38004, -0.204985, 255, 255, 255},
      {4, 0.144946, 8.38004, -0.144946, 0, 0, 0},
      {6, 0.198, 8.38004, -0.053054, 128, 128, 128}},
     {}},
    // char intensity 100 and 127: the range's two ends.
    {"open3d_test_sample_wrong_format.ply",
     2,
     false,
     {{0, 0, 0, -1, 0, 0, 0}, {1, 0.7236, -0.52572, -0.447215, 255, 255, 255}},
     {}},
    {"pcl_cube.ply", 24, true, {}, {0, 12, 4, false, -1}},
    {"pdal_issue_2421.ply", 1, false, {{0, 1.23457, 12345.67890, 1234567890.12345, 128, 128, 128}}, {}},
    {"pdal_mesh.ply", 4, false, {{1, 2, 1, 0, 128, 128, 128}, {3, 2, 2, 2, 128, 128, 128}}, {}},
    {"pdal_no_vertex.ply", 0, false, {}, {}},
    {"pdal_simple_binary.ply", 3, true, {}, {0, 12, 4, false, -1}},
    // A leading blank makes an empty first token: " 0 1 0" reads as (0, 0, 1).
    {"pdal_simple_text.ply",
     3,
     false,
     {{0, -1, 0, 0, 128, 128, 128}, {1, 0, 0, 1, 128, 128, 128}, {2, 0, 1, 0, 128, 128, 128}},
     {}},
    // No z declared: z reads 0.
    {"pdal_sized_dims.ply", 1, false, {{0, 1, 12346, 0, 128, 128, 128}}, {}},
    {"pdal_text_extradim.ply", 1, false, {{0, -2.64944, -13.0955, 0.00640115, 63, 200, 64}}, {}},
    // y declared before x, no z.
    {"pdal_unsized_dims.ply", 1, false, {{0, 1, 12346, 0, 128, 128, 128}}, {}},
    {"potree_ripple_ascii.ply",
     10201,
     false,
     {{0, -5, -5, -0.35332, 10, 119, 55}, {10200, 5, 5, -0.35332, 10, 119, 55}},
     {}},
    {"potree_ripple_bin.ply", 10201, true, {}, {0, 27, 4, false, 12}},
    // float intensity from 0 to 0.5: point 7's 0.437538 gives 223.
    {"stanford_bun_zipper_res4.ply",
     453,
     false,
     {{0, -0.0312216, 0.126304, 0.00514924, 255, 255, 255},
      {7, -0.0301802, 0.106322, 0.0399745, 223, 223, 223},
      {452, -0.0180834, 0.0348142, 0.0458772, 255, 255, 255}},
     {}},
};

double decode(const std::string& bytes, std::size_t at, int size, bool bigEndian) {
    unsigned char b[8];
    std::memcpy(b, bytes.data() + at, static_cast<std::size_t>(size));
    if (bigEndian) std::reverse(b, b + size);
    if (size == 8) {
        double d;
        std::memcpy(&d, b, 8);
        return d;
    }
    float f;
    std::memcpy(&f, b, 4);
    return f;
}

// The points a binary file's bytes hold at a few places.
std::vector<Point> decodedPoints(const std::string& bytes, const Fixture& f) {
    const std::size_t payload = bytes.find("end_header\n") + 11;
    std::vector<Point> points;
    for (int index : {0, f.points / 2, f.points - 1}) {
        const std::size_t at = payload + f.layout.skip + static_cast<std::size_t>(index) * f.layout.record;
        Point p{index, 0, 0, 0, 128, 128, 128};
        p.x = decode(bytes, at, f.layout.coordBytes, f.layout.bigEndian);
        p.y =
            decode(bytes, at + static_cast<std::size_t>(f.layout.coordBytes), f.layout.coordBytes, f.layout.bigEndian);
        p.z = decode(bytes, at + 2 * static_cast<std::size_t>(f.layout.coordBytes), f.layout.coordBytes,
                     f.layout.bigEndian);
        if (f.layout.colourAt >= 0) {
            const auto* c =
                reinterpret_cast<const unsigned char*>(bytes.data() + at + static_cast<std::size_t>(f.layout.colourAt));
            p.r = c[0];
            p.g = c[1];
            p.b = c[2];
        }
        points.push_back(p);
    }
    return points;
}

// A point as the layer stores it: coordinates in float.
struct Stored {
    int index;
    float x, y, z;
    int r, g, b;
    bool operator==(const Stored& o) const {
        return index == o.index && x == o.x && y == o.y && z == o.z && r == o.r && g == o.g && b == o.b;
    }
};

void PrintTo(const Stored& p, std::ostream* os) {
    *os << "point " << p.index << " (" << p.x << ", " << p.y << ", " << p.z << ") " << p.r << "," << p.g << "," << p.b;
}

Stored asStored(const Point& p) {
    return {p.index, static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), p.r, p.g, p.b};
}

Stored seen(Wrapper& w, int index) {
    return {index, w.X(0, index), w.Y(0, index), w.Z(0, index), w.R(0, index), w.G(0, index), w.B(0, index)};
}

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.file; }

std::string fixtureName(const ::testing::TestParamInfo<Fixture>& info) {
    return orna::test::fixtureTestName(info.param.file);
}

class Fixtures : public ::testing::TestWithParam<Fixture> {};

TEST_P(Fixtures, ReadsEveryPointOfTheFile) {
    const Fixture& f = GetParam();
    ORNA_REQUIRE_FIXTURE(path, std::string("ply/") + f.file);
    Wrapper w;
    int result = -1;
    orna::test::captureStdout([&] { result = w.leerFicheroPLY_PCL(path.c_str(), false); });
    EXPECT_EQ(result, f.points);
    EXPECT_EQ(Access::esBinario(w), f.binary);
    ASSERT_EQ(w.nmodos(), 1u);
    ASSERT_EQ(Access::nubes(w)[0]->size(), static_cast<std::size_t>(f.points));

    std::vector<Stored> expected, got;
    for (const Point& p : f.binary ? decodedPoints(orna::test::readFile(path), f) : f.ascii) {
        expected.push_back(asStored(p));
        got.push_back(seen(w, p.index));
    }
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(SharedPly, Fixtures, ::testing::ValuesIn(kFixtures), fixtureName);

// A sample added to the collections is added to the table too.
TEST(FixtureTable, HoldsEveryPlySample) {
    const auto files = orna::test::plySampleFiles();
    for (const auto& [dir, name] : files) {
        const auto tabled = [&name = name](const Fixture& f) { return name == f.file; };
        EXPECT_TRUE(std::any_of(std::begin(kFixtures), std::end(kFixtures), tabled)) << name << " in " << dir;
    }
    EXPECT_GE(files.size(), 20u);
}

TEST(FixtureOracles, RippleAsciiAndBinaryAreTheSameCloud) {
    ORNA_REQUIRE_FIXTURE(ascii, "ply/potree_ripple_ascii.ply");
    ORNA_REQUIRE_FIXTURE(binary, "ply/potree_ripple_bin.ply");
    Wrapper w;
    orna::test::captureStdout([&] {
        w.leerFicheroPLY_PCL(ascii.c_str(), false);
        w.leerFicheroPLY_PCL(binary.c_str(), false);
    });
    ASSERT_EQ(w.nmodos(), 2u);
    ASSERT_EQ(Access::nubes(w)[0]->size(), 10201u);
    ASSERT_EQ(Access::nubes(w)[1]->size(), 10201u);
    int differing = 0;
    for (int i = 0; i < 10201; ++i)
        if (w.X(0, i) != w.X(1, i) || w.Y(0, i) != w.Y(1, i) || w.Z(0, i) != w.Z(1, i) || w.R(0, i) != w.R(1, i) ||
            w.G(0, i) != w.G(1, i) || w.B(0, i) != w.B(1, i))
            ++differing;
    EXPECT_EQ(differing, 0);
}

TEST(FixtureOracles, ScrewdriverIsBigEndian) {
    ORNA_REQUIRE_SHARED_FIXTURES(dir);
    Wrapper w;
    orna::test::captureStdout([&] { w.leerFicheroPLY_PCL((dir + "/ply/meshlab_screwdriver.ply").c_str(), false); });
    ASSERT_EQ(Access::nubes(w)[0]->size(), 6789u);
    EXPECT_NEAR(w.X(0, 0), 0.0106, 1e-4);
    EXPECT_NEAR(w.Y(0, 0), 0.00095, 1e-4);
    EXPECT_NEAR(w.Z(0, 0), -0.0243, 1e-4);
}

// A file cut in its faces keeps every vertex; cut inside its vertices it keeps
// the records before the cut, and no point stands in for the rest.
class CutFixtures : public ::testing::TestWithParam<Fixture> {};

TEST_P(CutFixtures, KeepTheirCompleteVertices) {
    const Fixture& f = GetParam();
    ORNA_REQUIRE_FIXTURE(path, std::string("ply/") + f.file);
    const std::string bytes = orna::test::readFile(path);
    const auto read = [](const std::string& data) {
        ornapcl::platform::MemorySource source(data);
        orna::test::QuietStdout quiet;
        return ornapcl::readPlyLayer(source, "sample.ply", "/s/sample.ply", false);
    };
    const ornapcl::PlyLayerRead whole = read(bytes);
    ASSERT_EQ(whole.pointsRead, f.points);
    const std::size_t payload = bytes.find("end_header\n") + 11 + f.layout.skip;
    const std::size_t vertexEnd = payload + static_cast<std::size_t>(f.points) * f.layout.record;
    struct Cut {
        const char* where;
        std::size_t at;
        int points;
    };
    const int half = f.points / 2;
    const std::size_t middle = payload + static_cast<std::size_t>(half) * f.layout.record;
    std::vector<Cut> cuts = {{"after the vertices", vertexEnd, f.points},
                             {"a byte short of the last vertex", vertexEnd - 1, f.points - 1},
                             {"inside the first vertex", payload + f.layout.record / 2, 0},
                             {"a byte into the middle vertex", middle + 1, half}};
    if (bytes.size() > vertexEnd) cuts.push_back({"a byte short of the end", bytes.size() - 1, f.points});
    for (const Cut& cut : cuts) {
        const ornapcl::PlyLayerRead part = read(bytes.substr(0, cut.at));
        EXPECT_EQ(part.pointsRead, cut.points) << "cut " << cut.where;
        ASSERT_EQ(part.cloud->size(), static_cast<std::size_t>(cut.points)) << "cut " << cut.where;
        for (int i = 0; i < cut.points; i += std::max(1, cut.points / 7)) {
            const auto& a = part.cloud->points[static_cast<std::size_t>(i)];
            const auto& b = whole.cloud->points[static_cast<std::size_t>(i)];
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.rgba == b.rgba)
                << "cut " << cut.where << ", point " << i;
        }
    }
}

std::vector<Fixture> binaryFixtures() {
    std::vector<Fixture> binary;
    for (const Fixture& f : kFixtures)
        if (f.binary) binary.push_back(f);
    return binary;
}

INSTANTIATE_TEST_SUITE_P(SharedPly, CutFixtures, ::testing::ValuesIn(binaryFixtures()), fixtureName);

}  // namespace

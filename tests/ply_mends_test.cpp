// Files other programs write, read as their property names say: each row reads
// a file and the same points in the layout the converter writes (which reads as
// it always has), and the two layers must agree point for point.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loading/ply_layer_reader.h"
#include "platform/byte_source.h"
#include "case_name.h"
#include "ply_builder.h"
#include "test_support.h"

namespace {

// Colours are ints so that they pass unchanged through the double values given to the builder;
// each must fit a uchar, 0 to 255.
struct Point {
    float x, y, z;
    int r, g, b;
    float intensity;
};
// The coordinates and intensities are exact in binary floating point, so a value read from decimal
// text equals the one read from four raw bytes and the tests can compare with ==.
const Point kPoints[] = {
    {1.5f, -2.0f, 3.0f, 10, 20, 30, 0.5f}, {-4.0f, 0.25f, 9.0f, 255, 0, 7, 1.0f}, {0.0f, 8.0f, -1.0f, 1, 2, 3, 0.25f}};

using Values = std::vector<double> (*)(const Point&);

// Writes all of kPoints whatever `declared` says, so a caller that passes another count gets a
// header that disagrees with the data. The header lines go between "ply" and the vertex element,
// which lets a row put a comment ahead of the format line.
std::string asciiFile(const std::vector<std::string>& headerLines, const std::vector<std::string>& properties,
                      Values values, int declared = 3) {
    orna::test::PlyBuilder ply(orna::test::PlyEncoding::ascii, false);
    ply.line("ply");
    for (const std::string& h : headerLines) ply.line(h);
    ply.element("vertex", declared).properties(properties);
    for (const Point& p : kPoints) ply.record(values(p));
    return ply.str();
}

std::vector<double> xyzRgb(const Point& p) { return orna::test::plyValues(p.x, p.y, p.z, p.r, p.g, p.b); }
std::vector<double> xyzNormalsRgb(const Point& p) {
    return orna::test::plyValues(p.x, p.y, p.z, 0.1, 0.2, 0.3, p.r, p.g, p.b);
}
// The leading 7 would end up as x if the coordinates were taken by position instead of by name.
std::vector<double> qualityXyzRgb(const Point& p) { return orna::test::plyValues(7, p.x, p.y, p.z, p.r, p.g, p.b); }
std::vector<double> xyzIntensity(const Point& p) { return orna::test::plyValues(p.x, p.y, p.z, p.intensity); }
std::vector<double> xyzNormalsIntensity(const Point& p) {
    return orna::test::plyValues(p.x, p.y, p.z, 0.5, 0.5, 0.7, p.intensity);
}

using orna::test::kPlyXyzRgb;
const std::vector<std::string> kXyzIntensity = {"float x", "float y", "float z", "float Intensity"};

// x, y, z floats and, per point, either uchar red, green, blue or a float
// intensity: `records` whole ones and `extraBytes` of the next.
std::string binaryFile(bool intensity, int declared, std::size_t records, std::size_t extraBytes) {
    orna::test::PlyBuilder ply(orna::test::PlyEncoding::binaryLittleEndian);
    ply.element("vertex", declared).properties(intensity ? kXyzIntensity : kPlyXyzRgb);
    // A partial record is built whole first and then cut, so `records` plus that one must not
    // exceed the three entries of kPoints. For (false, 5, 2, 7) three records of 15 bytes are
    // written and 37 bytes of them kept: two points, then the x and three bytes of the y of the
    // third.
    for (std::size_t i = 0; i < records + (extraBytes ? 1 : 0); ++i)
        ply.record(intensity ? xyzIntensity(kPoints[i]) : xyzRgb(kPoints[i]));
    return ply.truncated(records, extraBytes);
}

// One file under test and its reference. Each has its own path because the tags in it affect which
// colours the layer gets.
struct Mend {
    const char* name;
    std::string file;
    const char* path;    // what the tag rules see
    std::string sameAs;  // the same points in the converter's layout
    const char* sameAsPath;
    bool binaryMark;
    int points;
    int grey0;  // red of point 0, as a spot check of both reads: -1 for the file's colour
};
void PrintTo(const Mend& m, std::ostream* os) { *os << m.name; }

// Builds the rows at run time, as the files are generated. The cut-off file is compared with a
// binary file of two complete records, since the ASCII reference holds three points. The grey of
// 127 comes from point 0's intensity: 0.5 * 255 = 127.5, cut to a whole number.
std::vector<Mend> mends() {
    const std::string canonical = asciiFile({"format ascii 1.0"}, kPlyXyzRgb, xyzRgb);
    const std::string canonicalIntensity = asciiFile({"format ascii 1.0"}, kXyzIntensity, xyzIntensity);
    return {
        {"normals_before_colours",
         asciiFile({"format ascii 1.0"},
                   {"float x", "float y", "float z", "float nx", "float ny", "float nz", "uchar red", "uchar green",
                    "uchar blue"},
                   xyzNormalsRgb),
         "/s/scan.ply", canonical, "/s/scan.ply", false, 3, -1},
        {"comment_with_z", asciiFile({"format ascii 1.0", "comment zipped by a lazy exporter"}, kPlyXyzRgb, xyzRgb),
         "/s/scan.ply", canonical, "/s/scan.ply", false, 3, -1},
        {"xyz_after_another_property",
         asciiFile({"format ascii 1.0"},
                   {"float quality", "float x", "float y", "float z", "uchar red", "uchar green", "uchar blue"},
                   qualityXyzRgb),
         "/s/scan.ply", canonical, "/s/scan.ply", false, 3, -1},
        {"reflectance_with_normals",
         asciiFile({"format ascii 1.0"},
                   {"float x", "float y", "float z", "float nx", "float ny", "float nz", "float Intensity"},
                   xyzNormalsIntensity),
         "/s/scan.REFLECTANCE.ply", canonicalIntensity, "/s/scan.REFLECTANCE.ply", false, 3, 127},
        {"binary_intensity_grey", binaryFile(true, 3, 3, 0), "/s/scan.REFLECTANCE.ply", canonicalIntensity,
         "/s/scan.REFLECTANCE.ply", true, 3, 127},
        {"cut_off_binary", binaryFile(false, 5, 2, 7), "/s/scan.ply", binaryFile(false, 2, 2, 0), "/s/scan.ply", true,
         2, -1},
        {"format_binary_comment",
         asciiFile({"comment format binary_little_endian 1.0", "format ascii 1.0"}, kPlyXyzRgb, xyzRgb), "/s/scan.ply",
         canonical, "/s/scan.ply", true, 3, -1},
    };
}

ornapcl::PlyLayerRead read(const std::string& bytes, const char* path) {
    ornapcl::platform::MemorySource source(bytes);
    // A named local, so that it lasts until the read below has returned.
    orna::test::QuietStdout quiet;
    return ornapcl::readPlyLayer(source, path, path, false);
}

class Mends : public ::testing::TestWithParam<Mend> {};

TEST_P(Mends, ReadLikeTheConvertersLayout) {
    const Mend& m = GetParam();
    const ornapcl::PlyLayerRead got = read(m.file, m.path);
    const ornapcl::PlyLayerRead same = read(m.sameAs, m.sameAsPath);
    // Checked for the file under test alone: the reference may be encoded differently, as in
    // binary_intensity_grey, where it is ASCII.
    EXPECT_EQ(got.binary, m.binaryMark);
    EXPECT_EQ(got.pointsRead, m.points);
    EXPECT_EQ(same.pointsRead, m.points);
    // An ASSERT, because the loop uses one index for both clouds.
    ASSERT_EQ(got.cloud->size(), same.cloud->size());
    for (std::size_t i = 0; i < got.cloud->size(); ++i) {
        const auto& a = got.cloud->points[i];
        const auto& b = same.cloud->points[i];
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << "point " << i;
        EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b)
            << "point " << i << ": " << int(a.r) << "," << int(a.g) << "," << int(a.b) << " against " << int(b.r) << ","
            << int(b.g) << "," << int(b.b);
    }
    // Two empty clouds would pass the loop above without comparing anything, and points[0] must
    // exist for the checks below.
    ASSERT_GE(got.cloud->size(), 1u);
    // Compares with the source values themselves, so that two reads that are wrong in the same way
    // do not pass as equal.
    EXPECT_EQ(got.cloud->points[0].x, kPoints[0].x);
    EXPECT_EQ(got.cloud->points[0].r, m.grey0 == -1 ? kPoints[0].r : m.grey0);
}

INSTANTIATE_TEST_SUITE_P(Table, Mends, ::testing::ValuesIn(mends()), orna::test::caseName);

}  // namespace

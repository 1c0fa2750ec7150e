// convertScan on real multi-scan and transformed scans, against values worked
// out by hand from the files (fixtures README), and against ptx2ply.
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using orna::test::Wrapper;
using TORVEN_PCL::ConvertOptions;
using TORVEN_PCL::ConvertResult;

// The vertex records of an ASCII PLY file the converter wrote, one string a
// record, and the count its header declares.
struct PlyText {
    long long declared = -1;
    std::vector<std::string> records;
};

PlyText readPly(const std::string& path) {
    PlyText ply;
    std::istringstream in(orna::test::readFile(path));
    std::string line;
    bool body = false;
    while (std::getline(in, line)) {
        if (body) ply.records.push_back(line);
        else if (line.rfind("element vertex ", 0) == 0) ply.declared = std::atoll(line.c_str() + 15);
        else if (line == "end_header") body = true;
    }
    return ply;
}

struct Record {
    double x, y, z;
    int r, g, b;
};

Record parseRecord(const std::string& text) {
    Record v{};
    EXPECT_EQ(std::sscanf(text.c_str(), "%lf %lf %lf %d %d %d", &v.x, &v.y, &v.z, &v.r, &v.g, &v.b), 6) << text;
    return v;
}

// Copies a fixture into `dir`, so that its output can be written beside it.
std::string copyFixture(const orna::test::TempDir& dir, const std::string& path) {
    return dir.write(std::filesystem::path(path).filename().string(), orna::test::readFile(path));
}

ConvertResult convert(const std::string& path, ConvertOptions options, std::string* printed = nullptr) {
    ConvertResult result;
    const std::string out = orna::test::captureStdout([&] { result = Wrapper::convertScan(path.c_str(), options); });
    if (printed) *printed = out;
    return result;
}

TEST(ConvertScan, AllScansRegisteredMakeTheTwoScansOfOneSiteCoincide) {
    ORNA_REQUIRE_FIXTURE(fixture, "ptx/pdal_multiple-and-transform.ptx");
    orna::test::TempDir dir;
    const std::string scan = copyFixture(dir, fixture);
    ConvertOptions options;
    options.allScans = true;
    options.registered = true;
    const ConvertResult result = convert(scan, options);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.scans, 2);
    EXPECT_EQ(result.declaredPoints, 8);
    EXPECT_EQ(result.writtenPoints, 8);
    const PlyText ply = readPly(scan + ".ply");
    EXPECT_EQ(ply.declared, 8);
    ASSERT_EQ(ply.records.size(), 8u);
    // Scan 1 scales z by 2 and moves by (600000, 800000, 400): 15.83 x 2 + 400 = 431.66.
    EXPECT_EQ(ply.records[0].substr(0, 39), "637012.240000 849028.310000 431.660000 ");
    // Same points, same intensities, one range: the records agree byte for byte.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ply.records[i], ply.records[i + 4]) << "point " << i;
}

TEST(ConvertScan, AllScansWithoutTheTransformKeepEachScansOwnCoordinates) {
    ORNA_REQUIRE_FIXTURE(fixture, "ptx/pdal_multiple-and-transform.ptx");
    orna::test::TempDir dir;
    const std::string scan = copyFixture(dir, fixture);
    ConvertOptions options;
    options.allScans = true;
    ASSERT_TRUE(convert(scan, options).ok);
    const PlyText ply = readPly(scan + ".ply");
    ASSERT_EQ(ply.records.size(), 8u);
    EXPECT_EQ(ply.records[0].substr(0, 35), "37012.240000 49028.310000 15.830000");
    EXPECT_EQ(ply.records[1].substr(0, 35), "36896.330000 49087.700000 23.195000");
    EXPECT_EQ(ply.records[4].substr(0, 39), "637012.240000 849028.310000 431.660000 ");
    EXPECT_EQ(ply.records[7].substr(0, 39), "636699.380000 848991.010000 425.390000 ");

    // The first scan alone, registered: its four points in world coordinates.
    options.allScans = false;
    options.registered = true;
    const ConvertResult first = convert(scan, options);
    EXPECT_EQ(first.scans, 1);
    EXPECT_EQ(first.writtenPoints, 4);
    const PlyText firstPly = readPly(scan + ".ply");
    ASSERT_EQ(firstPly.records.size(), 4u);
    EXPECT_EQ(firstPly.records[1].substr(0, 39), "636896.330000 849087.700000 446.390000 ");
}

TEST(ConvertScan, RegisteredAppliesRotationAndTranslationAsRowVectors) {
    ORNA_REQUIRE_FIXTURE(fixture, "ptx/pdal_complex-transform.ptx");
    orna::test::TempDir dir;
    const std::string scan = copyFixture(dir, fixture);
    ConvertOptions options;
    options.registered = true;
    options.intensityColour = false;
    options.noReturns = TORVEN_PCL::NoReturnPolicy::keep;  // every line, the eight without a return too
    const ConvertResult result = convert(scan, options);
    ASSERT_TRUE(result.ok) << result.error;
    const PlyText ply = readPly(scan + ".ply");
    ASSERT_EQ(ply.records.size(), 12u);
    // The first valid point (-0.005630 0.645218 -0.440506) maps to (-3.034408, -3.173781, -1.823750).
    const Record valid = parseRecord(ply.records[4]);
    EXPECT_NEAR(valid.x, -3.034408, 2e-6);
    EXPECT_NEAR(valid.y, -3.173781, 2e-6);
    EXPECT_NEAR(valid.z, -1.823750, 2e-6);
    EXPECT_EQ(valid.r, 33);
    EXPECT_EQ(valid.g, 38);
    EXPECT_EQ(valid.b, 24);
    // A no-return point at the scanner's origin, kept, lands on the matrix's translation row.
    EXPECT_EQ(ply.records[0], "-3.028748 -3.819741 -1.384333 0 0 0 255");
}

// Default options are ptx2ply: the same messages and the same bytes, whatever the file.
class DefaultOptionsAsPtx2ply : public ::testing::TestWithParam<const char*> {};

TEST_P(DefaultOptionsAsPtx2ply, WriteTheSameFileAndMessages) {
    ORNA_REQUIRE_FIXTURE(fixture, std::string("ptx/") + GetParam());
    orna::test::TempDir dir;
    const std::string scan = copyFixture(dir, fixture);
    for (const bool intensity : {true, false}) {
        const std::string expectedOut = orna::test::captureStdout([&] { Wrapper::ptx2ply(scan.c_str(), intensity); });
        const std::string expected = orna::test::readFile(scan + ".ply");
        std::filesystem::remove(scan + ".ply");
        ConvertOptions options;
        options.intensityColour = intensity;
        std::string printed;
        const ConvertResult result = convert(scan, options, &printed);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(printed, expectedOut);
        EXPECT_EQ(orna::test::readFile(scan + ".ply"), expected);
        EXPECT_EQ(result.writtenPoints, readPly(scan + ".ply").declared);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DefaultOptionsAsPtx2ply,
                         ::testing::Values("pdal_1.2-with-color.ptx", "pdal_complex-transform.ptx",
                                           "pdal_multiple-and-transform.ptx", "pdal_no-color.ptx", "potree_ripple.ptx",
                                           "thinkbox_simple_xyzrgb_ptx.ptx"),
                         [](const auto& tc) { return orna::test::fixtureTestName(tc.param); });

TEST(ConvertScan, CountsOfACutOffScanTellDeclaredFromWritten) {
    ORNA_REQUIRE_FIXTURE(fixture, "ptx/potree_ripple.ptx");
    orna::test::TempDir dir;
    const std::string scan = copyFixture(dir, fixture);
    const ConvertResult result = convert(scan, ConvertOptions());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.scans, 1);
    EXPECT_EQ(result.declaredPoints, 4444LL * 10014LL);
    EXPECT_EQ(result.writtenPoints, 10201);
    EXPECT_EQ(readPly(scan + ".ply").records.size(), 10201u);
}

TEST(ConvertScan, WritesWhereToldAndReportsTheFractionReadInOrder) {
    orna::test::TempDir dir;
    // A scan big enough for several of the converter's 1 MiB writes.
    std::string text = "200\n500\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1";
    for (int i = 0; i < 100000; ++i) text += "\n" + std::to_string(i) + ".25 -1.5 2.125 0." + std::to_string(i % 10);
    const std::string scan = dir.write("big.ptx", text);
    const std::string target = dir.path() + "/elsewhere.ply";
    std::vector<double> fractions;
    ConvertOptions options;
    options.output = target.c_str();
    options.context = &fractions;
    options.progress = [](double fraction, void* context) {
        static_cast<std::vector<double>*>(context)->push_back(fraction);
    };
    std::string printed;
    const ConvertResult result = convert(scan, options, &printed);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.writtenPoints, 100000);
    EXPECT_NE(printed.find("\n Fichero out: " + target), std::string::npos) << printed;
    EXPECT_FALSE(std::filesystem::exists(scan + ".ply"));
    EXPECT_EQ(readPly(target).records.size(), 100000u);
    ASSERT_GE(fractions.size(), 4u);
    EXPECT_EQ(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
    for (std::size_t i = 1; i < fractions.size(); ++i) EXPECT_LE(fractions[i - 1], fractions[i]);
    EXPECT_GT(fractions[1], 0.0);
    EXPECT_LT(fractions[fractions.size() - 2], 1.0);
}

TEST(ConvertScan, AnUnreadableInputWritesNothingAndSaysWhy) {
    orna::test::TempDir dir;
    const std::string missing = dir.path() + "/missing.ptx";
    const std::string earlier = dir.write("missing.ptx.ply", "earlier");
    const ConvertResult result = convert(missing, ConvertOptions());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("'" + missing + "'"), std::string::npos) << result.error;
    EXPECT_EQ(orna::test::readFile(earlier), "earlier");

    // Nor does an output that names the input itself.
    const std::string scan = dir.write("s.ptx", "1\n1\n0\n0\n0\n0\n0\n0\n0\n0\n1 2 3 0.5");
    ConvertOptions options;
    options.output = scan.c_str();
    const ConvertResult same = convert(scan, options);
    EXPECT_FALSE(same.ok);
    EXPECT_EQ(orna::test::readFile(scan), "1\n1\n0\n0\n0\n0\n0\n0\n0\n0\n1 2 3 0.5");
}

}  // namespace

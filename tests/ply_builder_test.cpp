// The tests' PLY builder against PCL 1.13's reader: what it is given, in every
// encoding, with elements before and after the vertices, PCL reads back.
#include <string>

#include <gtest/gtest.h>
#include <pcl/io/ply_io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "case_name.h"
#include "ply_builder.h"
#include "test_support.h"

namespace {

using orna::test::PlyEncoding;
using Encoding = orna::test::NamedEncoding;

class PlyBuilderEncodings : public ::testing::TestWithParam<Encoding> {};

TEST_P(PlyBuilderEncodings, WritesWhatPclReadsBack) {
    orna::test::PlyBuilder ply(GetParam().encoding);
    // The two types differ in size, 8 and 2 bytes, so in the binary files a wrong width written
    // here would shift every vertex after it.
    ply.comment("made by the tests").element("origin", 1).property("double x").property("short y");
    ply.element("vertex", 3).properties(orna::test::kPlyXyzRgb);
    ply.element("face", 1).property("list uchar int vertex_indices").property("float quality");
    // The channels touch both ends of a byte, 0 and 255. -4.5e-3 has no exact float, which is why
    // the coordinates are compared after the same cast to float.
    const double points[3][6] = {{1.5, -2.25, 1e6, 255, 0, 7}, {-0.125, 3, -4.5e-3, 1, 128, 254}, {0, 0, 0, 0, 0, 0}};
    // Records go out in the order of the calls, so these follow the header's order: origin,
    // vertices, face.
    ply.recordOf("origin", {0.1, -300});
    for (const auto& p : points) ply.record(p[0], p[1], p[2], p[3], p[4], p[5]);
    // Three indices 0, 1, 2 after their count, then quality 0.5.
    ply.recordOf("face", {3, 0, 1, 2, 0.5});
    orna::test::TempDir dir;
    const std::string path = dir.write("built.ply", ply.str());

    pcl::PointCloud<pcl::PointXYZRGB> cloud;
    pcl::PLYReader reader;
    ::testing::internal::CaptureStderr();
    const int result = reader.read(path, cloud);
    ::testing::internal::GetCapturedStderr();
    // Stops here on a failed read, and below on a wrong size, so the loop does not index points
    // that are missing.
    ASSERT_EQ(result, 0);
    ASSERT_EQ(cloud.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const pcl::PointXYZRGB& q = cloud.points[i];
        EXPECT_EQ(q.x, static_cast<float>(points[i][0])) << "point " << i;
        EXPECT_EQ(q.y, static_cast<float>(points[i][1])) << "point " << i;
        EXPECT_EQ(q.z, static_cast<float>(points[i][2])) << "point " << i;
        EXPECT_EQ(q.r, points[i][3]) << "point " << i;
        EXPECT_EQ(q.g, points[i][4]) << "point " << i;
        EXPECT_EQ(q.b, points[i][5]) << "point " << i;
    }
}

// One set of values goes through the three encodings, so a fault in one byte order shows up under
// that encoding's name.
INSTANTIATE_TEST_SUITE_P(Files, PlyBuilderEncodings,
                         ::testing::Values(Encoding{"ascii", PlyEncoding::ascii},
                                           Encoding{"binary_little_endian", PlyEncoding::binaryLittleEndian},
                                           Encoding{"binary_big_endian", PlyEncoding::binaryBigEndian}),
                         orna::test::caseName);

}  // namespace

// The boxes a layer gets while it is read, against pcl::getMinMax3D over the
// layer read: the box of every point (the layer is dense: NaN passed over by
// the packet min and max, infinities counted) and that of the finite points
// (getMinMax3D of the same points, not dense), bit for bit, in ASCII and
// binary, on one thread and in chunks of a few bytes on three.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pcl/common/common.h>

#include "ORNA_TOOL_PCL.h"
#include "layer_compare.h"
#include "loading/layer_facts.h"
#include "platform/work_pool.h"
#include "ply_builder.h"
#include "test_support.h"

namespace {

using orna::test::PlyBuilder;
using orna::test::PlyEncoding;

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct BoxCase {
    const char* name;
    std::vector<std::vector<double>> points;
    std::uint64_t declared = 0;  // more than the points: an ASCII file cut short, its stand-ins in the box
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

std::string bitsOf(const float* v) {
    std::string text;
    for (int a = 0; a < 3; ++a) {
        std::uint32_t bits;
        std::memcpy(&bits, &v[a], sizeof bits);
        text += std::to_string(v[a]) + "/" + std::to_string(bits) + " ";
    }
    return text;
}

class LayerBoxes : public ::testing::TestWithParam<std::tuple<BoxCase, PlyEncoding>> {};

TEST_P(LayerBoxes, AreThoseOfGetMinMax3D) {
    const auto& [c, encoding] = GetParam();
    PlyBuilder ply(encoding);
    ply.element("vertex", std::max<std::uint64_t>(c.declared, c.points.size())).properties(orna::test::kPlyXyz);
    for (const auto& p : c.points) ply.record(p);
    const std::string file = ply.str();
    ornapcl::WorkPool pool(3);
    for (const ornapcl::DataReading reading : {ornapcl::DataReading{}, ornapcl::DataReading{&pool, 5}}) {
        const orna::test::LayerOutcome got = orna::test::readLayerBytes(file, "/s/layer.ply", false, {}, reading);
        const auto& cloud = *got.read.cloud;
        ASSERT_TRUE(cloud.is_dense);
        pcl::PointXYZRGB low, high;
        pcl::getMinMax3D(cloud, low, high);
        EXPECT_EQ(bitsOf(got.read.minimum.data), bitsOf(low.data)) << (reading.pool ? "chunks" : "one thread");
        EXPECT_EQ(bitsOf(got.read.maximum.data), bitsOf(high.data)) << (reading.pool ? "chunks" : "one thread");

        pcl::PointCloud<pcl::PointXYZRGB> sparse(cloud);
        sparse.is_dense = false;
        pcl::getMinMax3D(sparse, low, high);
        const ornapcl::LayerFacts& facts = *ornapcl::factsOf(got.read.cloud);
        const bool finite = low.x <= high.x;
        EXPECT_EQ(facts.hasBox, finite);
        if (finite && facts.hasBox) {
            EXPECT_EQ(bitsOf(facts.low), bitsOf(low.data)) << (reading.pool ? "chunks" : "one thread");
            EXPECT_EQ(bitsOf(facts.high), bitsOf(high.data)) << (reading.pool ? "chunks" : "one thread");
        }
    }
}

std::vector<BoxCase> boxCases() {
    return {
        {"ordinary", {{1.5, -2, 3}, {-4, 5.25, -6}, {7, 8, 9}}},
        {"nan_first", {{kNan, 1, 2}, {3, kNan, 4}, {-1, -2, kNan}}},
        {"nan_between", {{1, 1, 1}, {kNan, kNan, kNan}, {-1, 2, 0.5}}},
        {"all_nan", {{kNan, kNan, kNan}, {kNan, kNan, kNan}}},
        {"infinities", {{kInf, 1, 2}, {-kInf, -1, 3}, {0, kInf, -kInf}}},
        {"zero_then_minus_zero", {{0, 0, 0}, {-0.0, -0.0, -0.0}}},
        {"minus_zero_then_zero", {{-0.0, -0.0, -0.0}, {0, 0, 0}}},
        {"no_points", {}},
        {"stand_ins_count", {{5, 6, 7}, {8, 9, 10}}, 5},
    };
}

INSTANTIATE_TEST_SUITE_P(Layers, LayerBoxes,
                         ::testing::Combine(::testing::ValuesIn(boxCases()),
                                            ::testing::Values(PlyEncoding::ascii, PlyEncoding::binaryLittleEndian)),
                         [](const auto& tc) {
                             return std::string(std::get<0>(tc.param).name) +
                                    (std::get<1>(tc.param) == PlyEncoding::ascii ? "_ascii" : "_binary");
                         });

// Through the host's call: the finite box of each layer, a marker layer's
// that of layer 0, and false and zeros for an index with no layer.
TEST(LayerBoxes, AreWhatLayerBoxTellsAHost) {
    orna::test::TempDir dir;
    PlyBuilder ply;
    ply.element("vertex", 4).properties(orna::test::kPlyXyz);
    ply.record(kNan, 1, 1).record(2, -3, 4).record(-5, 6, kInf).record(0.5, 0.25, -7);
    const std::string path = dir.write("site.ply", ply.str());
    TORVEN_PCL::PointCloudWrapper w;
    orna::test::captureStdout([&] {
        w.leerFicheroPLY_PCL(path.c_str(), false);
        w.procesar();
    });
    ASSERT_EQ(w.nmodos(), 2u) << "the layer and its marker";
    pcl::PointCloud<pcl::PointXYZRGB> sparse(*w.layerCloud(0));
    sparse.is_dense = false;
    pcl::PointXYZRGB low, high;
    pcl::getMinMax3D(sparse, low, high);
    for (int layer = 0; layer < static_cast<int>(w.nmodos()); ++layer) {
        float l[3], h[3];
        ASSERT_TRUE(w.layerBox(layer, l, h)) << layer;
        EXPECT_EQ(bitsOf(l), bitsOf(low.data)) << layer;
        EXPECT_EQ(bitsOf(h), bitsOf(high.data)) << layer;
    }
    for (const int bad : {-1, static_cast<int>(w.nmodos())}) {
        float l[3] = {7, 7, 7}, h[3] = {7, 7, 7};
        EXPECT_FALSE(w.layerBox(bad, l, h)) << bad;
        const float zeros[3] = {0, 0, 0};
        EXPECT_EQ(bitsOf(l), bitsOf(zeros)) << bad;
        EXPECT_EQ(bitsOf(h), bitsOf(zeros)) << bad;
    }
}

}  // namespace

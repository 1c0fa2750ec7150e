/*
 * Checks what a Wrapper holds after loading, and who owns its clouds after copying, assignment and
 * destruction. The fixture reads one two-point file twice, giving two layers with separate clouds
 * but equal values. Access reaches the fields, and weak pointers watch a cloud without keeping it
 * alive, so use_count tells exactly how many wrappers hold it.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ply_builder.h"
#include "test_support.h"

namespace {

using orna::test::Access;
using orna::test::Wrapper;

// The coordinates are exact in a 32-bit float, so the tests can compare with plain equality. The
// colours 255, 128 and 200 lie above 127, where a signed byte would turn negative.
const std::string kTwoPoints = orna::test::PlyBuilder()
                                   .element("vertex", 2)
                                   .properties(orna::test::kPlyXyzRgb)
                                   .record({1.5, -2, 3, 255, 7, 128})
                                   .record({4, 5, 6, 200, 0, 1})
                                   .str();

// An object with two layers read from one small file, as a host would build it.
class LoadedObject : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.write("s.RGB.ply", kTwoPoints);
        orna::test::captureStdout([&] {
            source_.leerFicheroPLY_PCL(path_.c_str(), false);
            source_.leerFicheroPLY_PCL(path_.c_str(), true);
            source_.addDescripcionColor("XYZ");
            source_.addDescripcionColor("RGB");
        });
    }

    // The ASSERT leaves this helper when the layer counts differ, so the loop cannot index past
    // the shorter object; the calling test goes on. The accessors are asked for points 0 and 1, so
    // both objects need two points in each layer.
    static void expectSameAnswers(Wrapper& a, Wrapper& b) {
        ASSERT_EQ(a.nmodos(), b.nmodos());
        EXPECT_EQ(Access::ncolores(a), Access::ncolores(b));
        EXPECT_EQ(Access::npoints(a), Access::npoints(b));
        EXPECT_EQ(Access::descripcion(a), Access::descripcion(b));
        for (int i = 0; i < static_cast<int>(a.nmodos()); ++i)
            for (int j = 0; j < 2; ++j) {
                EXPECT_EQ(a.X(i, j), b.X(i, j));
                EXPECT_EQ(a.Y(i, j), b.Y(i, j));
                EXPECT_EQ(a.Z(i, j), b.Z(i, j));
                EXPECT_EQ(a.R(i, j), b.R(i, j));
                EXPECT_EQ(a.G(i, j), b.G(i, j));
                EXPECT_EQ(a.B(i, j), b.B(i, j));
            }
    }

    orna::test::TempDir dir_;
    std::string path_;
    Wrapper source_;
};

TEST(CloudObject, DefaultObjectIsEmpty) {
    Wrapper w;
    EXPECT_EQ(w.nmodos(), 0u);
    EXPECT_EQ(Access::ncolores(w), 0u);
    EXPECT_EQ(Access::npoints(w), 0);
    EXPECT_FALSE(Access::ficheroAbierto(w));
    EXPECT_TRUE(Access::descripcion(w).empty());
}

TEST_F(LoadedObject, AccessorsReadBytesWithoutSign) {
    EXPECT_EQ(source_.X(0, 0), 1.5f);
    EXPECT_EQ(source_.Y(0, 0), -2.0f);
    EXPECT_EQ(source_.Z(1, 1), 6.0f);
    // Read as signed bytes, 255 would come back as -1 and 128 as -128.
    EXPECT_EQ(source_.R(0, 0), 255);
    EXPECT_EQ(source_.B(0, 0), 128);
    EXPECT_EQ(source_.R(1, 1), 200);
}

TEST_F(LoadedObject, CopySharesCloudsAndOutlivesItsSource) {
    // The source is itself a copy on the heap, so it can be destroyed while source_ remains as the
    // reference for the last comparison.
    auto source = std::make_unique<Wrapper>(source_);
    Wrapper copy(*source);
    expectSameAnswers(copy, *source);
    for (std::size_t i = 0; i < copy.nmodos(); ++i)
        EXPECT_EQ(Access::nubes(copy)[i].get(), Access::nubes(*source)[i].get()) << "clouds are shared";
    const auto* cloud = Access::nubes(*source)[0].get();
    source.reset();
    EXPECT_EQ(Access::nubes(copy)[0].get(), cloud);
    expectSameAnswers(copy, source_);
}

TEST_F(LoadedObject, AssignmentReleasesTheTargetsLayersAndSharesTheSources) {
    Wrapper target;
    // A shared pointer here would itself hold the old layer, and the test could not see it expire.
    std::weak_ptr<pcl::PointCloud<pcl::PointXYZRGB>> targetCloud;
    orna::test::captureStdout([&] { target.leerFicheroPLY_PCL(path_.c_str(), false); });
    targetCloud = Access::nubes(target)[0];
    std::weak_ptr<pcl::PointCloud<pcl::PointXYZRGB>> sourceCloud = Access::nubes(source_)[0];

    target = source_;
    EXPECT_TRUE(targetCloud.expired()) << "the target's old layer was released";
    expectSameAnswers(target, source_);
    // The two holders are source_ and target; sourceCloud adds nothing to the count.
    EXPECT_EQ(sourceCloud.use_count(), 2);

    Wrapper& same = target;
    // An assignment that released its own layers before copying them would lose them here, and the
    // count would fall to 1.
    target = same;  // self-assignment changes nothing
    expectSameAnswers(target, source_);
    EXPECT_EQ(sourceCloud.use_count(), 2);

    {
        Wrapper third(target);
        EXPECT_EQ(sourceCloud.use_count(), 3);
    }
    EXPECT_EQ(sourceCloud.use_count(), 2);
}

TEST_F(LoadedObject, DestroyingEveryHolderReleasesEachCloudOnce) {
    std::weak_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud;
    {
        Wrapper a(source_);
        Wrapper b;
        b = a;
        cloud = Access::nubes(a)[1];
        // source_, a and b each hold layer 1. Leaving the block takes the count from 3 to 1, since
        // b's assigned share must be given back as well as a's copied one.
        EXPECT_EQ(cloud.use_count(), 3);
    }
    EXPECT_EQ(cloud.use_count(), 1);
    // Assigning an empty object drops the last share, so the cloud goes while source_ itself still
    // exists.
    source_ = Wrapper();
    EXPECT_TRUE(cloud.expired());
}

}  // namespace

#include <cfloat>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using ornatest::Access;
using ornatest::Wrapper;
using ornatest::Read;
using ornatest::readInto;
using ornatest::Rgb;
using ornatest::colour;

std::string header(int vertices, const std::string& properties) {
    return "ply\nformat ascii 1.0\nelement vertex " + std::to_string(vertices) + "\n" + properties + "end_header\n";
}

const std::string kXyz = "property float x\nproperty float y\nproperty float z\n";
const std::string kXyzRgb = kXyz + "property uchar red\nproperty uchar green\nproperty uchar blue\n";




class PlyReader : public ::testing::Test {
protected:
    ornatest::TempDir dir_;
    Wrapper w_;
};

TEST_F(PlyReader, ReadsTheConvertersFormAndPrintsEveryHeaderLine) {
    const std::string text =
        "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
        "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
        "element face 0\nproperty list uchar int vertex_indices\nend_header\n"
        "1.000000 2.000000 3.000000 10 20 30 255\n-1.5 0.25 9 0 0 255 255\n4 -8 0.5 255 128 7 255";
    const std::string path = dir_.write("scan.ptx.ply", text);
    const Read r = readInto(w_, path, false);

    EXPECT_EQ(r.out,
              "\nLinea leida: ply\nLinea leida: format ascii 1.0\nLinea leida: element vertex 3"
              "\nLinea leida: property float x\nLinea leida: property float y\nLinea leida: property float z"
              "\nLinea leida: property uchar red\nLinea leida: property uchar green"
              "\nLinea leida: property uchar blue\nLinea leida: property uchar alpha"
              "\nLinea leida: element face 0\nLinea leida: property list uchar int vertex_indices"
              "\nLinea leida: end_header\nNo puntos leidos: 3");
    EXPECT_EQ(r.result, 3);
    ASSERT_EQ(w_.nmodos(), 1u);
    EXPECT_EQ(Access::nubes(w_)[0]->size(), 3u);
    EXPECT_EQ(colour(w_, 0, 0), (Rgb{10, 20, 30}));
    EXPECT_EQ(colour(w_, 0, 1), (Rgb{0, 0, 255}));
    EXPECT_EQ(colour(w_, 0, 2), (Rgb{255, 128, 7}));
    EXPECT_EQ(w_.X(0, 1), -1.5f);
    EXPECT_EQ(w_.Z(0, 2), 0.5f);
    EXPECT_FALSE(Access::esBinario(w_));
    EXPECT_EQ(Access::npoints(w_), 3);
    EXPECT_EQ(Access::puntoMin(w_).x, -1.5f);
    EXPECT_EQ(Access::puntoMin(w_).y, -8.0f);
    EXPECT_EQ(Access::puntoMin(w_).z, 0.5f);
    EXPECT_EQ(Access::puntoMax(w_).x, 4.0f);
    EXPECT_EQ(Access::puntoMax(w_).y, 2.0f);
    EXPECT_EQ(Access::puntoMax(w_).z, 9.0f);
}

TEST_F(PlyReader, PrintsCommentTokens) {
    const std::string path = dir_.write("c.ply", "comment two  words\nend_header\n");
    EXPECT_EQ(readInto(w_, path, false).out,
              "\nLinea leida: comment two  words\nComentario encontrado:  comment two  words"
              "\nLinea leida: end_header\nNo puntos leidos: 0");
}

TEST_F(PlyReader, MultiLayerFlagAndTagsDecideColourAndNpoints) {
    const std::string body = header(2, kXyzRgb) + "0 0 0 1 2 3\n1 1 1 4 5 6\n";
    const std::string base = dir_.write("scan.ply", body);
    const std::string rgb = dir_.write("scan.RGB.ply", header(3, kXyzRgb) + "0 0 0 9 9 9\n1 1 1 8 8 8\n2 2 2 7 7 7\n");
    const std::string unknown = dir_.write("scan.foo.ply", header(1, kXyzRgb) + "5 5 5 50 60 70\n");

    EXPECT_EQ(readInto(w_, base, false).result, 2);
    EXPECT_EQ(colour(w_, 0, 1), (Rgb{4, 5, 6})) << "single layer keeps the file's colours";
    EXPECT_EQ(readInto(w_, base, true).result, 2);
    EXPECT_EQ(colour(w_, 1, 0), (Rgb{128, 128, 128})) << "untagged layer of a capture set is grey";
    EXPECT_EQ(colour(w_, 1, 1), (Rgb{128, 128, 128}));
    EXPECT_EQ(Access::npoints(w_), 2);

    EXPECT_EQ(readInto(w_, rgb, true).result, 3);
    EXPECT_EQ(colour(w_, 2, 2), (Rgb{7, 7, 7}));
    EXPECT_EQ(Access::npoints(w_), 2) << "a tagged layer leaves npoints alone";

    EXPECT_EQ(readInto(w_, unknown, true).result, 1);
    EXPECT_EQ(colour(w_, 3, 0), (Rgb{128, 128, 128})) << "an unknown tag is untagged";
    EXPECT_EQ(Access::npoints(w_), 1);
    EXPECT_EQ(w_.nmodos(), 4u);
}

TEST_F(PlyReader, ReflectanceLayerTakesItsGreyFromIntensity) {
    const std::string props = kXyz + "property float Intensity\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n";
    const std::string path = dir_.write("s.REFLECTANCE.ply", header(3, props) + "0 0 0 1.0 9 9 9\n0 0 0 0.5 9 9 9\n0 0 0 2.0 9 9 9\n");
    EXPECT_EQ(readInto(w_, path, true).result, 3);
    EXPECT_EQ(colour(w_, 0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(colour(w_, 0, 1), (Rgb{127, 127, 127}));
    EXPECT_EQ(colour(w_, 0, 2), (Rgb{254, 254, 254}));
}

TEST_F(PlyReader, ColourTokensKeepTheLowByteOfTheTruncatedValue) {
    const std::string path = dir_.write(
        "s.RGB.ply", header(4, kXyzRgb) + "0 0 0 300 255.9 -1\n0 0 0 12.7 256 0\n0 0 0 1e10 inf nan\n0 0 0 -1e10 x 511\n");
    EXPECT_EQ(readInto(w_, path, false).result, 4);
    EXPECT_EQ(colour(w_, 0, 0), (Rgb{44, 255, 255}));
    EXPECT_EQ(colour(w_, 0, 1), (Rgb{12, 0, 0}));
    EXPECT_EQ(colour(w_, 0, 2), (Rgb{0, 0, 0})) << "out of range gives INT_MIN, low byte 0";
    EXPECT_EQ(colour(w_, 0, 3), (Rgb{0, 0, 255}));
}

TEST_F(PlyReader, IntensityGreyOutOfIntRangeHasLowByteZero) {
    const std::string props = kXyz + "property float Intensity\n";
    const std::string path = dir_.write("i.ply", header(3, props) + "0 0 0 1e10\n0 0 0 nan\n0 0 0 -0.5\n");
    EXPECT_EQ(readInto(w_, path, false).result, 3);
    EXPECT_EQ(colour(w_, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(colour(w_, 0, 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(colour(w_, 0, 2), (Rgb{129, 129, 129})) << "-127 has low byte 129";
}

TEST_F(PlyReader, TokenRulesOfDataLines) {
    // Two blanks make an empty token (0) that shifts the rest; short lines and
    // empty lines read their missing tokens as 0; other forms follow atof.
    const std::string path = dir_.write(
        "s.RGB.ply", header(5, kXyzRgb) + "1  2 3 4 5\n7 8\n\n+1.5 0x10 -.5e1 1 2 3\n\t2 3\r 4\r 5 6 7\r\n");
    EXPECT_EQ(readInto(w_, path, false).result, 5);
    EXPECT_EQ(w_.X(0, 0), 1.0f);
    EXPECT_EQ(w_.Y(0, 0), 0.0f);
    EXPECT_EQ(w_.Z(0, 0), 2.0f);
    EXPECT_EQ(colour(w_, 0, 0), (Rgb{3, 4, 5}));
    EXPECT_EQ(w_.Y(0, 1), 8.0f);
    EXPECT_EQ(w_.Z(0, 1), 0.0f);
    EXPECT_EQ(colour(w_, 0, 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(w_.X(0, 2), 0.0f);
    EXPECT_EQ(w_.X(0, 3), 1.5f);
    EXPECT_EQ(w_.Y(0, 3), 16.0f);
    EXPECT_EQ(w_.Z(0, 3), -5.0f);
    EXPECT_EQ(w_.X(0, 4), 2.0f);
    EXPECT_EQ(w_.Y(0, 4), 3.0f);
    EXPECT_EQ(colour(w_, 0, 4), (Rgb{5, 6, 7}));
}

TEST_F(PlyReader, CoordinatesBeyondTheFloatRangeBecomeInfinite) {
    const std::string path = dir_.write("s.ply", header(2, kXyz) + "1e39 -1e39 3.4028235e38\n1e300 nan 0x1p200\n");
    EXPECT_EQ(readInto(w_, path, false).result, 2);
    EXPECT_EQ(w_.X(0, 0), std::numeric_limits<float>::infinity());
    EXPECT_EQ(w_.Y(0, 0), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(w_.Z(0, 0), std::numeric_limits<float>::max());
    EXPECT_EQ(w_.X(0, 1), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(w_.Y(0, 1)));
    EXPECT_EQ(w_.Z(0, 1), std::numeric_limits<float>::infinity());
}

TEST_F(PlyReader, CutOffFileKeepsItsDeclaredPointsAtTheOrigin) {
    const std::string path = dir_.write("s.ply", header(5, kXyzRgb) + "1 2 3 9 9 9\n4 5 6 9 9 9\n");
    const Read r = readInto(w_, path, false);
    EXPECT_EQ(r.result, 2);
    EXPECT_EQ(Access::npoints(w_), 2);
    ASSERT_EQ(Access::nubes(w_)[0]->size(), 5u);
    EXPECT_EQ(colour(w_, 0, 4), (Rgb{0, 0, 0}));
    EXPECT_EQ(w_.X(0, 4), 0.0f);
    EXPECT_EQ(Access::puntoMin(w_).x, 0.0f) << "the default points count in the box";
    EXPECT_EQ(Access::puntoMax(w_).z, 6.0f);
}

TEST_F(PlyReader, LinesBeyondTheDeclaredCountAreNotPoints) {
    const std::string path = dir_.write("s.ply", header(2, kXyz) + "1 1 1\n2 2 2\n3 0 1 2\n3 9 9 9\n");
    EXPECT_EQ(readInto(w_, path, false).result, 2);
    EXPECT_EQ(Access::nubes(w_)[0]->size(), 2u);
    EXPECT_EQ(Access::puntoMax(w_).x, 2.0f);
}

TEST_F(PlyReader, HugeDeclaredCountIsBoundByTheFileSize) {
    const std::string data = "1 2 3\n4 5 6\n";
    const std::string path = dir_.write("s.ply", header(2000000000, kXyz) + data);
    EXPECT_EQ(readInto(w_, path, false).result, 2);
    EXPECT_LE(Access::nubes(w_)[0]->size(), data.size());
    EXPECT_GE(Access::nubes(w_)[0]->size(), 2u);
}

TEST_F(PlyReader, NegativeAndMissingCountsGiveEmptyLayers) {
    EXPECT_EQ(readInto(w_, dir_.write("a.ply", "element vertex -5\nend_header\n1 2 3\n"), false).result, 0);
    EXPECT_EQ(readInto(w_, dir_.write("b.ply", "element vertex\nend_header\n1 2 3\n"), false).result, 0);
    EXPECT_EQ(Access::nubes(w_)[0]->size(), 0u);
    EXPECT_EQ(Access::nubes(w_)[1]->size(), 0u);
}

TEST_F(PlyReader, HeaderWithoutEndTakesEveryLineAsHeader) {
    const std::string path = dir_.write("s.ply", "element vertex 3\nproperty float z\n1 2 3");
    const Read r = readInto(w_, path, false);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out, "\nLinea leida: element vertex 3\nLinea leida: property float z\nLinea leida: 1 2 3"
                     "\nNo puntos leidos: 0");
    EXPECT_LE(Access::nubes(w_)[0]->size(), 3u);
}

TEST_F(PlyReader, UnreadableFilesAppendOneEmptyLayer) {
    const std::string missing = dir_.path() + "/missing.ply";
    const std::string asDir = dir_.path();
    for (const std::string& path : {missing, asDir}) {
        Wrapper w;
        const Read r = readInto(w, path, false);
        EXPECT_EQ(r.result, 0) << path;
        EXPECT_EQ(r.out, "\nNo puntos leidos: 0");
        ASSERT_EQ(w.nmodos(), 1u);
        EXPECT_EQ(Access::nubes(w)[0]->size(), 0u);
        EXPECT_FALSE(Access::esBinario(w));
        EXPECT_EQ(Access::npoints(w), 0);
        EXPECT_EQ(Access::puntoMin(w).x, FLT_MAX);
        EXPECT_EQ(Access::puntoMax(w).z, -FLT_MAX);
    }
}

TEST_F(PlyReader, ReadsNumbersTheSameUnderACommaDecimalLocale) {
    ASSERT_TRUE(ornatest::setCommaDecimalLocale()) << "no comma-decimal locale could be set";
    const std::string path = dir_.write("s.ply", header(1, kXyz) + "1.5 -0.25 +2.5\n");
    readInto(w_, path, false);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(w_.X(0, 0), 1.5f);
    EXPECT_EQ(w_.Y(0, 0), -0.25f);
    EXPECT_EQ(w_.Z(0, 0), 2.5f);
}

}  // namespace

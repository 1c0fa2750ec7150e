/*
 * Checks how a Wrapper stores, prints and searches the descriptions of its layers, and how
 * procesar appends a red copy of layer 0. Descriptions, the ncolores count and the point clouds
 * grow separately: addDescripcionColor adds a text and a count, a file read adds a cloud, and
 * procesar adds a cloud and a count but no text. The searches must therefore cope with a count
 * that differs from the number of texts. Access reads the internal state that the public members
 * do not show, and captureStdout collects what the calls print so that it can be compared.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/layer_descriptions.h"
#include "case_name.h"
#include "ply_builder.h"
#include "test_support.h"

namespace {

using orna::test::Access;
using orna::test::Wrapper;

TEST(Descriptions, AddPrintsEachCharacterAndCountsOneLayer) {
    Wrapper w;
    std::string text = "RGB";
    const std::string out = orna::test::captureStdout([&] { w.addDescripcionColor(text.c_str()); });
    EXPECT_EQ(out, "\nRGB 0:[R]\nRGB 1:[G]\nRGB 2:[B]");
    text[0] = 'X';  // the object keeps its own copy
    ASSERT_EQ(Access::descripcion(w).size(), 1u);
    EXPECT_EQ(Access::descripcion(w)[0], "RGB");
    EXPECT_EQ(Access::ncolores(w), 1u);
    EXPECT_EQ(w.nmodos(), 0u) << "a description adds no layer";

    // An empty text has no characters to print, yet it still takes a slot and a count, so the
    // indices of later descriptions stay in step with the calls.
    EXPECT_EQ(orna::test::captureStdout([&] { w.addDescripcionColor(""); }), "");
    EXPECT_EQ(Access::descripcion(w).size(), 2u);
    EXPECT_EQ(Access::descripcion(w)[1], "");
    EXPECT_EQ(Access::ncolores(w), 2u);
}

// The four expected results are zero-based indices of the first match, or -1 for none. ncolores is
// given apart from the list so that a case can make it larger or smaller than the list.
struct QueryCase {
    const char* name;
    std::vector<std::string> descriptions;
    unsigned ncolores;
    int rgb, thermal, reflectance, other;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// QueryCase; a failure then shows the case name instead of raw bytes.
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class KindQueries : public ::testing::TestWithParam<QueryCase> {};

// On the descriptions and counts themselves: some of these no object reaches
// through its public members (ncolores below the number of descriptions).
TEST_P(KindQueries, FirstExactMatchWithinBothLimits) {
    const QueryCase& c = GetParam();
    const ornapcl::KindQueries q(c.descriptions, c.ncolores);
    EXPECT_EQ(q.rgb(), c.rgb);
    EXPECT_EQ(q.thermal(), c.thermal);
    int reflectance = 0;
    // This query prints while it searches, and captureStdout returns the printed text, so the
    // index comes out through the captured variable.
    orna::test::captureStdout([&] { reflectance = q.reflectance(); });
    EXPECT_EQ(reflectance, c.reflectance);
    EXPECT_EQ(q.other(), c.other);
}

TEST(Descriptions, EachMemberAsksForItsOwnWord) {
    Wrapper w;
    orna::test::captureStdout([&] {
        // Each word sits at a different index, so a member that searched for another's word would
        // return a wrong number. XYZ takes index 0, which no query here should return.
        for (const char* text : {"XYZ", "OTHER", "REFLECTANCE", "THERMAL", "RGB"}) w.addDescripcionColor(text);
    });
    EXPECT_EQ(w.hayRGB(), 4);
    EXPECT_EQ(w.hayThermal(), 3);
    int reflectance = 0;
    orna::test::captureStdout([&] { reflectance = w.hayReflectance(); });
    EXPECT_EQ(reflectance, 2);
    EXPECT_EQ(w.hayAcoustic(), 1);
}

// A match is a case-sensitive substring: "xRGBx" at index 1 answers rgb, while "R G B" does not.
// The search ends at the smaller of the two limits: with two texts and ncolores 3 it stops after
// index 1, and with ncolores 1 the "RGB" at index 1 is never reached, giving -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, KindQueries,
    ::testing::Values(QueryCase{"empty_object", {}, 0, -1, -1, -1, -1},
                      QueryCase{"typical_capture_set", {"XYZ", "RGB", "THERMAL"}, 3, 1, 2, -1, -1},
                      QueryCase{"first_match_wins", {"XYZ", "RGB", "RGB"}, 3, 1, -1, -1, -1},
                      QueryCase{"word_inside_other_text", {"XYZ", "xRGBx", "MYTHERMALCAM", "OTHERS"}, 4, 1, 2, -1, 3},
                      QueryCase{"case_sensitive", {"thermal", "rgb", "R G B"}, 3, -1, -1, -1, -1},
                      QueryCase{"prefix_of_the_word_is_no_match", {"REFLECTAN", "REFLECTANCE"}, 2, -1, -1, 1, -1},
                      QueryCase{"empty_description_matches_nothing", {"", "OTHER"}, 2, -1, -1, -1, 1},
                      QueryCase{"ncolores_beyond_descriptions", {"XYZ", "RGB"}, 3, 1, -1, -1, -1},
                      QueryCase{"ncolores_below_descriptions", {"XYZ", "RGB"}, 1, -1, -1, -1, -1}),
    orna::test::caseName);

TEST(Descriptions, HayReflectancePrintsWhatItExamines) {
    Wrapper w;
    EXPECT_EQ(orna::test::captureStdout([&] { w.hayReflectance(); }), "\nncolores:0  size descripcion: 0");
    orna::test::captureStdout([&] {
        for (const char* text : {"XYZ", "REFLECTANCE", "RGB"}) w.addDescripcionColor(text);
    });
    // Each text examined appears twice, labelled and then alone. The search stops at index 1, so
    // "RGB" at index 2 is absent.
    EXPECT_EQ(orna::test::captureStdout([&] { w.hayReflectance(); }),
              "\nncolores:3  size descripcion: 3\n descripcion: XYZ\nXYZ\n descripcion: REFLECTANCE\nREFLECTANCE");
}

const std::string kBase = orna::test::PlyBuilder()
                              .element("vertex", 3)
                              .properties(orna::test::kPlyXyzRgb)
                              .record({1, 2, 3, 10, 20, 30})
                              .record({-4, 5.5, 6, 40, 50, 60})
                              .record({7, 8, -9, 70, 80, 90})
                              .str();

// Starts each test with two layers of identical points, described as XYZ and RGB, so clouds, texts
// and ncolores all stand at two before procesar runs.
class MarkerLayer : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string base = dir_.write("s.ply", kBase);
        const std::string rgb = dir_.write("s.RGB.ply", kBase);
        orna::test::captureStdout([&] {
            w_.addDescripcionColor("XYZ");
            w_.leerFicheroPLY_PCL(base.c_str(), false);
            w_.addDescripcionColor("RGB");
            w_.leerFicheroPLY_PCL(rgb.c_str(), true);
        });
    }
    orna::test::TempDir dir_;
    Wrapper w_;
};

TEST_F(MarkerLayer, AppendsRedCopiesOfLayerZeroEachTime) {
    const int rgbBefore = w_.hayRGB();
    w_.procesar();
    w_.procesar();
    ASSERT_EQ(w_.nmodos(), 4u);
    EXPECT_EQ(Access::ncolores(w_), 4u);
    EXPECT_EQ(Access::descripcion(w_).size(), 2u) << "no description for a marker";
    for (int layer : {2, 3}) {
        // Asserted before the loop because the points are then indexed directly.
        ASSERT_EQ(Access::nubes(w_)[layer]->size(), Access::nubes(w_)[0]->size());
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(w_.X(layer, j), w_.X(0, j));
            EXPECT_EQ(w_.Y(layer, j), w_.Y(0, j));
            EXPECT_EQ(w_.Z(layer, j), w_.Z(0, j));
            EXPECT_EQ(w_.R(layer, j), 255);
            EXPECT_EQ(w_.G(layer, j), 0);
            EXPECT_EQ(w_.B(layer, j), 0);
            // Only red, green and blue are overwritten; alpha must come from layer 0.
            EXPECT_EQ(Access::nubes(w_)[layer]->points[j].a, Access::nubes(w_)[0]->points[j].a);
        }
    }
    // Two calls must give two separate clouds; with a shared one, a change to either marker would
    // show in both.
    EXPECT_NE(Access::nubes(w_)[2].get(), Access::nubes(w_)[3].get());
    // The second record of kBase has red 40 and green 50; if a marker shared its points with layer
    // 0, these would read 255 and 0.
    EXPECT_EQ(w_.R(0, 1), 40) << "layer 0 untouched";
    EXPECT_EQ(w_.G(0, 1), 50);
    EXPECT_EQ(w_.hayRGB(), rgbBefore);
    // A search without a match runs to its limit: ncolores is now 4 but there are two texts, so it
    // has to stop at the texts.
    EXPECT_EQ(w_.hayThermal(), -1);
}

TEST(MarkerLayerEdges, EmptyBaseGivesEmptyMarkerAndNoLayersChangesNothing) {
    Wrapper none;
    EXPECT_EQ(orna::test::captureStdout([&] { none.procesar(); }), "\nERROR procesar: el objeto no tiene capas");
    EXPECT_EQ(none.nmodos(), 0u);
    EXPECT_EQ(Access::ncolores(none), 0u);

    Wrapper empty;
    // A file that cannot be opened still leaves an empty layer, so procesar has a layer 0 to copy.
    // No description was added, so the single count afterwards is the marker's.
    orna::test::captureStdout([&] { empty.leerFicheroPLY_PCL("/nonexistent/x.ply", false); });
    empty.procesar();
    ASSERT_EQ(empty.nmodos(), 2u);
    EXPECT_EQ(Access::nubes(empty)[1]->size(), 0u);
    EXPECT_EQ(Access::ncolores(empty), 1u);
}

}  // namespace

/*
 * Checks two functions that work in place on one PlyHeaderFacts: scanHeaderLine, fed PLY header
 * lines one at a time, and applyLayerTags, which changes the colour and intensity indices by the
 * tags in a path. State carries over from line to line, so the order of the lines decides the
 * indices. The expected values follow from a plain text search, which also hits words inside
 * comments or inside longer words. The tables hold one named row per situation, and a separate
 * test pins the text printed while scanning.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loading/layer_tags.h"
#include "loading/ply_header_scan.h"

namespace {

// What the facts must be after the lines are scanned. `counter` goes up at each column mark found,
// and `colour` and `intensity` hold its value at the moment their own mark was met, or -1 for
// none. In converter_output the z line takes the counter to 1, the blue line stores colour 1 and
// takes it to 2, and the x, y, red and green lines leave it alone.
struct HeaderCase {
    const char* name;
    std::vector<std::string> lines;
    bool binary;
    int counter;
    int colour;
    int intensity;
    int vertices;
    bool end;
};
// GoogleTest finds this by argument-dependent lookup and shows the row's name in a failure, where
// it would otherwise dump the struct's bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

ornapcl::PlyHeaderFacts scan(const std::vector<std::string>& lines) {
    ornapcl::PlyHeaderFacts facts;
    std::string messages;
    // A true result marks the end of the header, so later lines are never scanned. Running out of
    // lines is no error: the facts gathered so far are returned with endFound false, as in
    // no_end_header.
    for (const std::string& line : lines)
        if (ornapcl::scanHeaderLine(line, facts, messages)) break;
    return facts;
}

class HeaderTable : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTable, FindsTheFacts) {
    const HeaderCase& c = GetParam();
    const ornapcl::PlyHeaderFacts facts = scan(c.lines);
    EXPECT_EQ(facts.binary, c.binary);
    EXPECT_EQ(facts.columnCounter, c.counter);
    EXPECT_EQ(facts.colourIndex, c.colour);
    EXPECT_EQ(facts.intensityIndex, c.intensity);
    EXPECT_EQ(facts.declaredVertices, c.vertices);
    EXPECT_EQ(facts.endFound, c.end);
}

const std::vector<std::string> kConverterHeader = {
    "ply", "format ascii 1.0", "element vertex 6", "property float x", "property float y", "property float z",
    "property uchar red", "property uchar green", "property uchar blue", "property uchar alpha",
    "element face 0", "property list uchar int vertex_indices", "end_header"};

// Some rows trace the rules by number. In one_line_many_rules a single line holds z, blue and
// Intensity, tested in that order: the counter becomes 1, colour takes 1, intensity takes 2 and
// the counter ends at 3. The count is the third piece between single blanks, so padding makes it
// empty and gives 0. Too large a count stops at 2147483647, the largest 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Snippets, HeaderTable,
    ::testing::Values(
        HeaderCase{"converter_output", kConverterHeader, false, 2, 1, -1, 6, true},
        HeaderCase{"normals_before_colour",
                   {"element vertex 2", "property float x", "property float y", "property float z",
                    "property float nx", "property float ny", "property float nz", "property uchar red",
                    "property uchar green", "property uchar blue", "end_header"},
                   false, 3, 2, -1, 2, true},
        HeaderCase{"comment_with_z_moves_colour",
                   {"comment zipper", "property float z", "property uchar blue", "end_header"},
                   false, 3, 2, -1, 0, true},
        HeaderCase{"lowercase_intensity_is_no_column",
                   {"property float z", "property float intensity", "end_header"}, false, 1, -1, -1, 0, true},
        HeaderCase{"capital_intensity",
                   {"property float x", "property float y", "property float z", "property float Intensity",
                    "end_header"},
                   false, 2, -1, 1, 0, true},
        HeaderCase{"binary_inside_comment", {"comment format binary_little_endian", "end_header"}, true, 0, -1,
                   -1, 0, true},
        HeaderCase{"last_element_vertex_wins", {"element vertex 5", "element vertex 7", "end_header"}, false, 0,
                   -1, -1, 7, true},
        HeaderCase{"end_header_anywhere_tests_nothing_else",
                   {"element vertex 3", "z blue Intensity format binary_ end_header element vertex 9"}, false, 0,
                   -1, -1, 3, true},
        HeaderCase{"no_end_header", {"ply", "element vertex 4", "property float z"}, false, 1, -1, -1, 4, false},
        HeaderCase{"short_element_vertex_line_counts_0", {"element vertex 5", "element vertex", "end_header"},
                   false, 0, -1, -1, 0, true},
        HeaderCase{"negative_count_counts_0", {"element vertex -12", "end_header"}, false, 0, -1, -1, 0, true},
        HeaderCase{"huge_count_clamps", {"element vertex 99999999999", "end_header"}, false, 0, -1, -1,
                   2147483647, true},
        HeaderCase{"padded_count_is_token_2", {"element vertex       6789", "end_header"}, false, 0, -1, -1, 0,
                   true},
        HeaderCase{"one_line_many_rules", {"property float zblue Intensity", "end_header"}, false, 3, 1, 2, 0,
                   true}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(HeaderScan, PrintsEachLineAndCommentTokens) {
    ornapcl::PlyHeaderFacts facts;
    std::string messages;
    ornapcl::scanHeaderLine("ply", facts, messages);
    ornapcl::scanHeaderLine("comment made  by x", facts, messages);
    // The explicit length 8 keeps the NUL and the text after it in the string; the message is
    // expected to stop at the NUL.
    ornapcl::scanHeaderLine(std::string("bad\0line", 8), facts, messages);
    EXPECT_TRUE(ornapcl::scanHeaderLine("end_header comment", facts, messages));
    EXPECT_EQ(messages,
              "\nLinea leida: ply"
              "\nLinea leida: comment made  by x\nComentario encontrado:  comment made  by x"
              "\nLinea leida: bad"
              "\nLinea leida: end_header comment");
}

// `untagged` is the expected return value; the two Out fields are the indices left in the facts,
// -1 meaning the layer has none.
struct TagCase {
    const char* name;
    const char* path;
    bool multi;
    int intensityIn;
    int colourOut;
    int intensityOut;
    bool untagged;
};
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class TagTable : public ::testing::TestWithParam<TagCase> {};

TEST_P(TagTable, AppliesTheRule) {
    const TagCase& c = GetParam();
    ornapcl::PlyHeaderFacts facts;
    // Every row starts with a colour, so a colourOut of -1 shows that the rule dropped it.
    facts.colourIndex = 1;
    facts.intensityIndex = c.intensityIn;
    EXPECT_EQ(ornapcl::applyLayerTags(c.path, c.multi, facts), c.untagged);
    EXPECT_EQ(facts.colourIndex, c.colourOut);
    EXPECT_EQ(facts.intensityIndex, c.intensityOut);
}

// A REFLECTANCE tag drops the colour only when there is an intensity to show instead, and it wins
// over RGB. Without a known tag the layer keeps its indices if it is single and loses both if it
// is one of several.
INSTANTIATE_TEST_SUITE_P(
    Paths, TagTable,
    ::testing::Values(TagCase{"reflectance_with_intensity_drops_colour", "/d/s.REFLECTANCE.ply", true, 3, -1, 3, false},
                      TagCase{"reflectance_without_intensity_keeps_colour", "/d/s.reflectance.ply", false, -1, 1, -1, false},
                      TagCase{"reflectance_beats_rgb", "/d/s.RGB.REFLECTANCE.ply", true, 2, -1, 2, false},
                      TagCase{"rgb_tag", "/d/s.rgb.ply", true, 2, 1, 2, false},
                      TagCase{"thermal_tag_mixed_case", "/d/s.ThErMaL.ply", true, -1, 1, -1, false},
                      TagCase{"other_tag_in_directory", "/d.OTHER.x/s.ply", true, -1, 1, -1, false},
                      TagCase{"untagged_single_layer", "/d/s.ply", false, 2, 1, 2, true},
                      TagCase{"untagged_multi_layer_goes_grey", "/d/s.ply", true, 2, -1, -1, true},
                      TagCase{"unknown_tag_is_untagged", "/d/s.FOO.ply", true, -1, -1, -1, true},
                      TagCase{"tag_needs_both_dots", "/d/sRGB.ply", true, -1, -1, -1, true}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace

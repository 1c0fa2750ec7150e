/*
 * Checks the path from PLY header lines to what a layer shows. PlyHeaderParser turns lines into
 * elements with typed properties, findColumns picks the coordinate, colour and intensity columns
 * out of the vertex element by name, and applyLayerTags switches colour and intensity on or off by
 * the path's tags. The parser keeps state between lines: a property joins the element declared
 * before it, and the line that ends the header stops the feeding. Each stage has its own table of
 * named rows, and two direct tests cover the byte layout of records and the printed messages.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loading/layer_tags.h"
#include "loading/ply_columns.h"
#include "loading/ply_header.h"
#include "case_name.h"

namespace {

using ornapcl::PlyFormat;

// Feeds the lines to a fresh parser until addLine reports the end of the header. Lines without an
// end_header still give a header, holding what was described so far with endFound false; several
// tests rely on that and leave the end line out.
ornapcl::PlyHeader parse(const std::vector<std::string>& lines) {
    ornapcl::PlyHeaderParser parser;
    std::string messages;
    for (const std::string& line : lines)
        if (parser.addLine(line, messages)) break;
    return parser.header();
}

// The vertex element's properties as "type name" and its count, or "-" without one.
std::string vertexSummary(const ornapcl::PlyHeader& h) {
    // Without a vertex element the pointer is null, and the "-" keeps that case apart from an
    // element with no properties, which gives for example "1:".
    const ornapcl::PlyElement* v = h.vertexElement();
    if (!v) return "-";
    std::string s = std::to_string(h.vertices().count) + ":";
    for (const auto& p : v->properties) s += " " + p.declaredType + " " + p.name + ";";
    return s;
}

// Holds three views of the encoding that can disagree. `binaryMark` is set by the text "format
// binary_" even inside a comment, `format` comes from a real format line, and `dataFormat` is the
// one that counts for the data: the format line if a known one exists, else the byte order named
// beside the mark, else ASCII.
struct HeaderCase {
    const char* name;
    std::vector<std::string> lines;
    bool binaryMark;
    PlyFormat format;      // the format line's
    PlyFormat dataFormat;  // how the data is read
    std::string vertex;    // vertexSummary
    bool end;
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderTable : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTable, DescribesTheFile) {
    const HeaderCase& c = GetParam();
    const ornapcl::PlyHeader h = parse(c.lines);
    // The mark and the format are checked apart because neither implies the other:
    // blanks_tabs_and_cr has a binary format with no mark, and binary_comment_beside_ascii_format
    // has a mark with an ASCII format.
    EXPECT_EQ(h.binaryMark, c.binaryMark);
    EXPECT_EQ(h.format, c.format);
    EXPECT_EQ(h.dataFormat(), c.dataFormat);
    EXPECT_EQ(vertexSummary(h), c.vertex);
    EXPECT_EQ(h.endFound, c.end);
}

// The face element after the vertices has a list property. It must join the face, so it may not
// turn up in the summary of the vertex element.
const std::vector<std::string> kConverterHeader = {"ply",
                                                   "format ascii 1.0",
                                                   "element vertex 6",
                                                   "property float x",
                                                   "property float y",
                                                   "property float z",
                                                   "property uchar red",
                                                   "property uchar green",
                                                   "property uchar blue",
                                                   "property uchar alpha",
                                                   "element face 0",
                                                   "property list uchar int vertex_indices",
                                                   "end_header"};

// kNone is the format when no format line names a known encoding, as with "format binary 1.0".
const PlyFormat kAscii = PlyFormat::ascii, kLe = PlyFormat::binaryLittleEndian, kBe = PlyFormat::binaryBigEndian,
                kNone = PlyFormat::unknown;

// Words may be parted by runs of blanks and tabs, and a trailing carriage return is not part of
// the last word, so "element\tvertex   6789\r" counts 6789. A missing or negative count gives 0,
// and one too large for 64 bits gives 18446744073709551615, the largest such value. When there are
// two vertex elements the later one is used with its own properties alone: "7: float b;" has no
// trace of the first element's a.
INSTANTIATE_TEST_SUITE_P(
    Snippets, HeaderTable,
    ::testing::Values(
        HeaderCase{"converter_output", kConverterHeader, false, kAscii, kAscii,
                   "6: float x; float y; float z; uchar red; uchar green; uchar blue; uchar alpha;", true},
        HeaderCase{"big_endian_sized_types_and_list",
                   {"format binary_big_endian 1.0", "element vertex 2", "property float64 x",
                    "property list uint8 int32 n", "end_header"},
                   true,
                   kBe,
                   kBe,
                   "2: float64 x; list uint8 int32 n;",
                   true},
        HeaderCase{"blanks_tabs_and_cr",
                   {"format \t binary_little_endian  1.0\r", "element\tvertex   6789\r", " property  float\tx\r",
                    "end_header\r"},
                   false,
                   kLe,
                   kLe,
                   "6789: float x;",
                   true},
        HeaderCase{"binary_only_in_a_comment",
                   {"comment format binary_big_endian", "end_header"},
                   true,
                   kNone,
                   kBe,
                   "-",
                   true},
        HeaderCase{"binary_comment_beside_ascii_format",
                   {"comment format binary_little_endian 1.0", "format ascii 1.0", "element vertex 1", "end_header"},
                   true,
                   kAscii,
                   kAscii,
                   "1:",
                   true},
        HeaderCase{"first_known_format_line_wins",
                   {"format binary 1.0", "format ascii 1.0", "format binary_big_endian 1.0"},
                   true,
                   kAscii,
                   kAscii,
                   "-",
                   false},
        HeaderCase{"last_vertex_element_is_the_vertices",
                   {"element vertex 5", "property float a", "element vertex 7", "property float b", "end_header"},
                   false,
                   kNone,
                   kAscii,
                   "7: float b;",
                   true},
        HeaderCase{"end_header_anywhere_ends_it_and_is_not_described",
                   {"element vertex 3", "format binary_ element vertex 9 end_header"},
                   false,
                   kNone,
                   kAscii,
                   "3:",
                   true},
        HeaderCase{"no_end_header",
                   {"ply", "element vertex 4", "property float z"},
                   false,
                   kNone,
                   kAscii,
                   "4: float z;",
                   false},
        HeaderCase{"count_missing_or_negative_is_0",
                   {"element vertex", "element vertex -12"},
                   false,
                   kNone,
                   kAscii,
                   "0:",
                   false},
        HeaderCase{"huge_count_saturates",
                   {"element vertex 99999999999999999999999"},
                   false,
                   kNone,
                   kAscii,
                   "18446744073709551615:",
                   false},
        HeaderCase{"property_before_any_element_belongs_to_nothing",
                   {"property float x", "element vertex 1"},
                   false,
                   kNone,
                   kAscii,
                   "1:",
                   false},
        HeaderCase{"comments_are_not_properties",
                   {"element vertex 1", "comment property float z", "property float x"},
                   false,
                   kNone,
                   kAscii,
                   "1: float x;",
                   false}),
    orna::test::caseName);

// Covers the byte offsets that reading a binary record depends on, using both the plain and the
// sized type names, and the two flags that tell whether an element has lists and whether its
// records can be decoded.
TEST(PlyHeader, RecordLayoutOfEveryType) {
    const ornapcl::PlyHeader h =
        parse({"element vertex 1", "property char a", "property uint8 b", "property int16 c", "property ushort d",
               "property int e", "property uint32 f", "property float g", "property float64 h", "element face 1",
               "property list uchar int i", "property half j", "element edge 1", "property list float int k"});
    // An ASSERT, because the lines below index all three elements and would run past the end if
    // one were missing.
    ASSERT_EQ(h.elements.size(), 3u);
    const auto& v = h.elements[0];
    // Fields are packed with no padding, so each offset is the sum of the sizes before it: 1, 1,
    // 2, 2, 4, 4, 4 and 8 bytes put the 4-byte f at 10, which is not a multiple of 4, and the
    // double h at 18.
    const std::uint64_t offsets[] = {0, 1, 2, 4, 6, 10, 14, 18};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(v.properties[i].offset, offsets[i]) << v.properties[i].name;
    // The last offset plus the last size: 18 + 8 = 26 bytes for a whole record.
    EXPECT_EQ(v.fixedBytes, 26u);
    EXPECT_TRUE(v.decodable);
    EXPECT_FALSE(v.hasList);
    EXPECT_TRUE(h.elements[1].hasList);
    // hasList and decodable are independent: the face keeps its list flag although the type "half"
    // makes the element undecodable.
    EXPECT_FALSE(h.elements[1].decodable) << "an unknown type";
    EXPECT_FALSE(h.elements[2].decodable) << "a list counted by a float";
}

// The expected text is the same as in the scanHeaderLine test, so both header readers must print
// alike. Double blanks in a comment are kept, a line is cut at its NUL, and an end_header line
// that also holds the word comment prints no comment text.
TEST(PlyHeader, PrintsEachLineAndCommentTokens) {
    ornapcl::PlyHeaderParser parser;
    std::string messages;
    parser.addLine("ply", messages);
    parser.addLine("comment made  by x", messages);
    parser.addLine(std::string("bad\0line", 8), messages);
    EXPECT_TRUE(parser.addLine("end_header comment", messages));
    EXPECT_EQ(messages,
              "\nLinea leida: ply"
              "\nLinea leida: comment made  by x\nComentario encontrado:  comment made  by x"
              "\nLinea leida: bad"
              "\nLinea leida: end_header comment");
}

// Column numbers are positions in the vertex element's property list, counted from 0, with -1 for
// not found. `binary` is handed to findColumns directly, as the lines built for these rows contain
// no format line.
struct ColumnCase {
    const char* name;
    std::vector<std::string> properties;
    bool binary;
    std::vector<int> xyz;
    ornapcl::ColourSource colour;
    int first;  // red, or the packed colour
    int intensity;
};
void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

class ColumnTable : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnTable, FindsColumnsByName) {
    const ColumnCase& c = GetParam();
    // The element line has to come first, since a property met before any element is dropped.
    std::vector<std::string> lines = {"element vertex 1"};
    for (const std::string& p : c.properties) lines.push_back("property " + p);
    const ornapcl::PlyHeader h = parse(lines);
    const ornapcl::PlyColumns columns = ornapcl::findColumns(h.vertexElement(), c.binary);
    EXPECT_EQ((std::vector<int>{columns.x, columns.y, columns.z}), c.xyz);
    EXPECT_EQ(columns.colour, c.colour);
    // `first` stands for one of two fields, depending on the kind of colour. For a row without
    // colour it is compared with red, so incomplete_triple_is_no_colour also proves that red stays
    // -1 although a red property exists at position 1.
    EXPECT_EQ(c.colour == ornapcl::ColourSource::packed ? columns.packed : columns.red, c.first);
    EXPECT_EQ(columns.intensity, c.intensity);
}

using ornapcl::ColourSource;
// A list is never chosen as a column but still takes up a position, so x after one list is column
// 1. A full triple and a packed colour compete by place: rgba at 0 beats red at 1. A packed colour
// counts in binary files alone, and its type must fit: an int rgb or a float rgba is passed over.
INSTANTIATE_TEST_SUITE_P(
    Names, ColumnTable,
    ::testing::Values(
        ColumnCase{"normals_before_colour",
                   {"float x", "float y", "float z", "float nx", "float ny", "float nz", "uchar red", "uchar green",
                    "uchar blue"},
                   false,
                   {0, 1, 2},
                   ColourSource::triple,
                   6,
                   -1},
        ColumnCase{"xyz_after_another_property",
                   {"float quality", "float x", "float y", "float z"},
                   false,
                   {1, 2, 3},
                   ColourSource::none,
                   -1,
                   -1},
        ColumnCase{"incomplete_triple_is_no_colour",
                   {"float x", "uchar red", "uchar blue"},
                   true,
                   {0, -1, -1},
                   ColourSource::none,
                   -1,
                   -1},
        ColumnCase{"diffuse_names",
                   {"uchar diffuse_blue", "uchar diffuse_green", "uchar diffuse_red"},
                   false,
                   {-1, -1, -1},
                   ColourSource::triple,
                   2,
                   -1},
        ColumnCase{"intensity_exact_case",
                   {"float intensity", "float Intensity"},
                   false,
                   {-1, -1, -1},
                   ColourSource::none,
                   -1,
                   1},
        ColumnCase{"lists_are_no_columns",
                   {"list uchar float x", "float x", "list uchar int Intensity"},
                   false,
                   {1, -1, -1},
                   ColourSource::none,
                   -1,
                   -1},
        ColumnCase{"first_of_a_name_wins", {"float z", "float z"}, false, {-1, -1, 0}, ColourSource::none, -1, -1},
        ColumnCase{
            "packed_rgb_in_binary_files", {"float x", "uint rgb"}, true, {0, -1, -1}, ColourSource::packed, 1, -1},
        ColumnCase{
            "packed_rgb_not_in_ascii_files", {"float x", "uint rgb"}, false, {0, -1, -1}, ColourSource::none, -1, -1},
        ColumnCase{"packed_int_or_rgba_float_is_no_colour",
                   {"int rgb", "float rgba"},
                   true,
                   {-1, -1, -1},
                   ColourSource::none,
                   -1,
                   -1},
        ColumnCase{"packed_declared_first_wins",
                   {"uint rgba", "uchar red", "uchar green", "uchar blue"},
                   true,
                   {-1, -1, -1},
                   ColourSource::packed,
                   0,
                   -1}),
    orna::test::caseName);

// `binary` comes last with a default of false, so the rows for ASCII files can leave it out.
struct TagCase {
    const char* name;
    const char* path;
    bool multi;
    bool intensityIn;
    bool colourOut;
    bool intensityOut;
    bool untagged;
    bool binary = false;
};
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class TagTable : public ::testing::TestWithParam<TagCase> {};

TEST_P(TagTable, AppliesTheRule) {
    const TagCase& c = GetParam();
    // Colour starts switched on in each row and the call changes `paint` in place, so a false
    // colourOut means that the rule turned it off.
    ornapcl::LayerPaint paint{true, c.intensityIn};
    EXPECT_EQ(ornapcl::applyLayerTags(c.path, c.multi, c.binary, paint), c.untagged);
    EXPECT_EQ(paint.colour, c.colourOut);
    EXPECT_EQ(paint.intensity, c.intensityOut);
}

// ASCII and binary files part ways in one case here: REFLECTANCE with an intensity turns the
// colour off for ASCII and leaves it on for binary. An untagged layer among several loses both
// colour and intensity in either encoding.
INSTANTIATE_TEST_SUITE_P(
    Paths, TagTable,
    ::testing::Values(
        TagCase{"reflectance_with_intensity_drops_colour", "/d/s.REFLECTANCE.ply", true, true, false, true, false},
        TagCase{"reflectance_without_intensity_keeps_colour", "/d/s.reflectance.ply", false, false, true, false, false},
        TagCase{"reflectance_beats_rgb", "/d/s.RGB.REFLECTANCE.ply", true, true, false, true, false},
        TagCase{"rgb_tag", "/d/s.rgb.ply", true, true, true, true, false},
        TagCase{"thermal_tag_mixed_case", "/d/s.ThErMaL.ply", true, false, true, false, false},
        TagCase{"other_tag_in_directory", "/d.OTHER.x/s.ply", true, false, true, false, false},
        TagCase{"untagged_single_layer", "/d/s.ply", false, true, true, true, true},
        TagCase{"untagged_multi_layer_goes_grey", "/d/s.ply", true, true, false, false, true},
        TagCase{"unknown_tag_is_untagged", "/d/s.FOO.ply", true, false, false, false, true},
        TagCase{"tag_needs_both_dots", "/d/sRGB.ply", true, false, false, false, true},
        // A binary file's colours stay in a REFLECTANCE layer; its intensity serves a file without colour.
        TagCase{"binary_reflectance_keeps_colour", "/d/s.REFLECTANCE.ply", true, true, true, true, false, true},
        TagCase{"binary_untagged_multi_layer_goes_grey", "/d/s.ply", true, true, false, false, true, true}),
    orna::test::caseName);

}  // namespace

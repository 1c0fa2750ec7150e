// PLY files as other writers make them, read as they say, and layers that
// cannot be read saying why: property types beyond the format's first eight,
// unknown types, intensities under other names, several vertex lines, the
// stand-ins of cut-off ASCII files, and headers of thousands of properties.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "loading/layer_facts.h"
#include "loading/ply_layer_reader.h"
#include "loading/ply_values.h"
#include "platform/byte_source.h"
#include "platform/messages.h"
#include "ply_builder.h"
#include "ply_oracle.h"
#include "test_support.h"
#include "text/line_reader.h"

namespace {

using orna::test::PlyBuilder;
using orna::test::PlyEncoding;
using orna::test::Rgb;

// What one read gives back: the layer, and the text printed on the way. The facts are looked up
// from the cloud, so they are valid while the layer is held.
struct Read {
    ornapcl::PlyLayerRead layer;
    std::string printed;  // what the library printed
    const ornapcl::LayerFacts& facts() const { return *ornapcl::factsOf(layer.cloud); }
    // at() makes a point missing from a short layer throw instead of reading past the end.
    Rgb colour(std::size_t i) const {
        const auto& p = layer.cloud->points.at(i);
        return {p.r, p.g, p.b};
    }
};

// Reads from memory, so the tag path is just a name handed to the reader and need not exist on
// disk. The defaults stand for an untagged single layer.
Read readBytes(const std::string& bytes, const char* tagPath = "/s/layer.ply", bool multiLayer = false) {
    Read r;
    ornapcl::platform::MemorySource source(bytes);
    // In place before the read starts, so that what the reader prints is caught; the text is taken
    // once the read has returned.
    ornapcl::MessageCapture capture;
    r.layer = ornapcl::readPlyLayer(source, "layer.ply", tagPath, multiLayer);
    r.printed = capture.messages().output();
    return r;
}

// Swaps property lines in the header and leaves the records' bytes as they are. The names must
// match whole lines ended by "\n". A name that is not found throws, so a mistyped table row cannot
// quietly compare an unchanged file.
std::string replacedInHeader(std::string bytes, const std::vector<std::pair<std::string, std::string>>& lines) {
    const std::size_t end = bytes.find("end_header\n");
    for (const auto& [from, to] : lines) {
        const std::size_t at = bytes.find("property " + from + "\n");
        if (at == std::string::npos || at > end) throw std::invalid_argument("no property " + from);
        // Nine characters is the length of "property ", which stays; the type and name after it
        // are replaced.
        bytes.replace(at + 9, from.size(), to);
    }
    return bytes;
}

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Stands above the tables that use it: objects of one source file are initialised from top to
// bottom, and the tables below copy this one at start-up.
const std::vector<std::string> kRgb = {"uchar red", "uchar green", "uchar blue"};

// ---------------------------------------------------------------- property types

// The bytes of a layout PCL reads, with some property lines renamed to a type
// of the same size PCL does not know: the same records, which must read as
// PCL reads the original (under this library's rules).
struct Renamed {
    const char* name;
    orna::oracle::Layout known;
    std::vector<std::pair<std::string, std::string>> renames;
};
void PrintTo(const Renamed& r, std::ostream* os) { *os << r.name; }

orna::oracle::Layout vertexLayout(std::vector<std::string> properties, bool bigEndian = false) {
    orna::oracle::Layout l;
    l.vertex = std::move(properties);
    l.bigEndian = bigEndian;
    return l;
}

// Each rename keeps the column's width, 1 byte for bool and 8 for the 64-bit integers, or the
// records would no longer fit the header. In the first row valid is byte 12 and red is byte 13, so
// a wrong width for bool would take the colour from the wrong bytes.
const Renamed kRenamed[] = {
    {"bool_flag_before_the_colour",
     vertexLayout(plus({"float x", "float y", "float z", "uchar valid"}, kRgb)),
     {{"uchar valid", "bool valid"}}},
    {"int64_and_uint64_columns",
     vertexLayout(plus({"float x", "float y", "float z", "double stamp", "double id"}, kRgb)),
     {{"double stamp", "int64 stamp"}, {"double id", "uint64 id"}}},
    {"long_and_ulong_big_endian",
     vertexLayout(plus({"double stamp", "float x", "float y", "float z", "double id"}, kRgb), true),
     {{"double stamp", "long stamp"}, {"double id", "ulong id"}}},
    {"bool_list_count",
     vertexLayout(plus(plus({"float x", "float y", "float z"}, kRgb), {"list uchar int idx"})),
     {{"list uchar int idx", "list bool int idx"}}},
    {"int64_list_items",
     vertexLayout(plus(plus({"float x", "float y", "float z"}, kRgb), {"list uchar double w"})),
     {{"list uchar double w", "list uchar int64 w"}}},
};

class RenamedTypes : public ::testing::TestWithParam<Renamed> {};

TEST_P(RenamedTypes, ReadAsPclReadsTheSameBytes) {
    const Renamed& c = GetParam();
    constexpr std::uint32_t kRecords = 7;
    // PCL's result is the yardstick below, so the row stops unless the oracle accepts this layout
    // and number of records.
    ASSERT_TRUE(orna::oracle::pclIsOracle(c.known, kRecords));
    const orna::oracle::Generated file = orna::oracle::generate(c.known, kRecords, 23);
    orna::test::TempDir dir;
    orna::oracle::Cloud pcl;
    ::testing::internal::CaptureStderr();
    // PCL gets the bytes with the names it knows; the renaming comes afterwards and goes to this
    // library alone.
    const bool pclRead = orna::oracle::readWithPcl(dir.write("known.ply", file.bytes), pcl);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(pclRead);
    const std::string renamed = replacedInHeader(file.bytes, c.renames);
    // One PCL read serves all the modes: expectedLayer() turns it into what the mode should show,
    // and the mode's path and layer flag go to the reader.
    for (const orna::oracle::ReadMode& mode : orna::oracle::kReadModes) {
        const Read ours = readBytes(renamed, mode.tagPath, mode.multiLayer);
        EXPECT_EQ(ours.layer.pointsRead, static_cast<int>(kRecords)) << mode.name;
        EXPECT_EQ(ours.facts().error, "") << mode.name;
        // An empty string means that no difference was found; otherwise the text appears in the
        // failure message.
        EXPECT_EQ(orna::oracle::firstDifference(orna::oracle::expectedLayer(c.known, file, pcl, mode.shown),
                                                *ours.layer.cloud),
                  "")
            << mode.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RenamedTypes, ::testing::ValuesIn(kRenamed), orna::test::caseName);

// Values of the new types read as numbers: the same values written under
// types of the format's first eight give the same layer.
struct Typed {
    // The same records are written under both property lists, so the two lists must take equally
    // many values and mean the same columns.
    const char* name;
    std::vector<std::string> properties;
    std::vector<std::string> knownProperties;
    std::vector<std::vector<double>> records;
    PlyEncoding encoding = PlyEncoding::binaryLittleEndian;
};
void PrintTo(const Typed& t, std::ostream* os) { *os << t.name; }

// The large integers are powers of two, which a double holds exactly: 2^40, -2^62 and 2^63. The
// last is past the signed 64-bit range, so a uint64 read as signed would come out negative. In the
// list rows {2, 5, 6, 1.5, 2.5, 3.5} is a count of 2, the items 5 and 6, then x, y, z, and a count
// of 0 checks that an empty list moves nothing.
const Typed kTyped[] = {
    {"int64_uint64_long_coordinates",
     {"int64 x", "uint64 y", "long z"},
     {"double x", "double y", "double z"},
     {{-3, 1099511627776.0, 7}, {-4611686018427387904.0, 9223372036854775808.0, 0}}},
    {"int64_coordinates_big_endian",
     {"int64 x", "ulong y", "int64 z"},
     {"double x", "double y", "double z"},
     {{-1, 2, -3}, {65536, 4294967296.0, -4294967296.0}},
     PlyEncoding::binaryBigEndian},
    {"bool_channels",
     plus({"float x", "float y", "float z"}, {"bool red", "bool green", "bool blue"}),
     plus({"float x", "float y", "float z"}, kRgb),
     {{1, 2, 3, 1, 0, 1}, {4, 5, 6, 0, 1, 0}}},
    {"int64_list_count_before_xyz",
     {"list int64 int idx", "float x", "float y", "float z"},
     {"list uint int idx", "float x", "float y", "float z"},
     {{2, 5, 6, 1.5, 2.5, 3.5}, {0, -1, -2, -3}, {1, 9, 4, 5, 6}}},
    {"ulong_list_count_big_endian",
     {"float x", "list ulong uchar n", "float z"},
     {"float x", "list uint uchar n", "float z"},
     {{1, 3, 7, 8, 9, 2}, {3, 0, 4}},
     PlyEncoding::binaryBigEndian},
};

// The header changes with the properties given, the records do not, so two calls for one row give
// files that differ in types alone.
std::string typedFile(const std::vector<std::string>& properties, const Typed& t) {
    PlyBuilder ply(t.encoding);
    ply.element("vertex", t.records.size()).properties(properties);
    for (const auto& r : t.records) ply.record(r);
    return ply.str();
}

class NewTypes : public ::testing::TestWithParam<Typed> {};

TEST_P(NewTypes, ReadAsTheSameValuesOfKnownTypes) {
    const Typed& t = GetParam();
    const Read got = readBytes(typedFile(t.properties, t));
    // The reader's own result for the known types is the reference, so its count is checked below
    // as well: two empty layers would otherwise agree.
    const Read known = readBytes(typedFile(t.knownProperties, t));
    EXPECT_EQ(got.layer.pointsRead, static_cast<int>(t.records.size()));
    EXPECT_EQ(known.layer.pointsRead, static_cast<int>(t.records.size()));
    EXPECT_EQ(got.facts().error, "");
    EXPECT_EQ(orna::oracle::firstDifference(*known.layer.cloud, *got.layer.cloud), "");
}

INSTANTIATE_TEST_SUITE_P(Files, NewTypes, ::testing::ValuesIn(kTyped), orna::test::caseName);

// A 64-bit list count of all ones is 2^64 - 1 items: no record completes it,
// and the count never turns into a number no count holds.
TEST(NewTypeLists, AListCountOfAllOnesEndsTheVertices) {
    PlyBuilder ply(PlyEncoding::binaryLittleEndian);
    ply.element("vertex", 3).property("float x").property("list uint64 int idx");
    // Record 0 is x = 1 with a list of one item, 5. Then come x = 2, a count of eight FF bytes and
    // 64 zero bytes. A reader that took the count as -1, and so as an empty list, would complete
    // that record and find a third one in the zeros.
    ply.record(1, 1, 5).value("float", 2).data(std::string(8, '\xff')).data(std::string(64, '\0'));
    const Read r = readBytes(ply.str());
    EXPECT_EQ(r.layer.pointsRead, 1);
    ASSERT_EQ(r.layer.cloud->size(), 1u);
    EXPECT_EQ(r.layer.cloud->points[0].x, 1.0f);
}

// ---------------------------------------------------------------- reasons

// Vertices a binary file lays out with a type the reader does not know cannot
// be found: no point, and the layer's reason names the type. The library
// prints what it always printed.
struct Reason {
    // One file and what must come of it. An empty error means that the layer gives no reason;
    // declared is the header's vertex count, 2 unless the row says otherwise.
    const char* name;
    std::string bytes;
    int points;
    std::string error;
    std::int64_t declared = 2;
};
void PrintTo(const Reason& r, std::ostream* os) { *os << r.name; }

// Returns a builder whose header is still open, so a row can add further elements or go straight
// to data.
PlyBuilder binaryVertices(std::uint64_t count, const std::vector<std::string>& properties) {
    PlyBuilder ply(PlyEncoding::binaryLittleEndian);
    ply.element("vertex", count).properties(properties);
    return ply;
}

// The common end of the reasons for a fault inside the vertex element; a fault in an element
// before it has an ending of its own.
const std::string kNoVertex = ": the vertex records cannot be read";

std::vector<Reason> reasons() {
    // Raw bytes stand in for records, since the builder refuses to encode a property of a type it
    // does not know.
    const std::string bytes(64, '\x01');
    PlyBuilder before(PlyEncoding::binaryLittleEndian);
    // The unknown type comes first, so its width is needed to find where the vertices begin,
    // although the vertex element itself is fully known.
    before.element("face", 1).property("int128 a").element("vertex", 2).properties(orna::test::kPlyXyz);
    PlyBuilder after = binaryVertices(2, orna::test::kPlyXyz);
    // Here the two vertices come before the unknown type, so they can be read without its width
    // and no reason is due.
    after.element("face", 1).property("int128 a").record(1, 2, 3).record(4, 5, 6).data(bytes);
    PlyBuilder ascii(PlyEncoding::ascii);
    ascii.element("vertex", 2).properties({"float x", "int128 id", "float y", "float z"});
    // Written by hand, as the builder has no encoding for int128. The token 99 is the unknown id,
    // which leaves x, y, z as 1, 2, 3 and 4, 5, 6.
    ascii.data("1 99 2 3\n4 99 5 6\n");
    return {
        {"unknown_type_in_the_vertices", binaryVertices(2, {"float x", "int128 id", "float y"}).data(bytes).str(), 0,
         "unknown property type \"int128\" (property \"id\" of element \"vertex\")" + kNoVertex},
        {"unknown_list_item_type", binaryVertices(2, {"float x", "list uchar int128 idx"}).data(bytes).str(), 0,
         "unknown property type \"int128\" (property \"idx\" of element \"vertex\")" + kNoVertex},
        {"unknown_list_count_type", binaryVertices(2, {"list half int idx", "float x"}).data(bytes).str(), 0,
         "unknown property type \"half\" (property \"idx\" of element \"vertex\")" + kNoVertex},
        {"list_counted_by_a_float", binaryVertices(2, {"float x", "list float int idx"}).data(bytes).str(), 0,
         "list count type \"float\" is not an integer type (property \"idx\" of element \"vertex\")" + kNoVertex},
        {"the_first_fault_is_named", binaryVertices(2, {"float x", "quad q", "half h"}).data(bytes).str(), 0,
         "unknown property type \"quad\" (property \"q\" of element \"vertex\")" + kNoVertex},
        {"unknown_type_before_the_vertices", before.data(bytes).str(), 0,
         "unknown property type \"int128\" (property \"a\" of element \"face\"): the vertex records after it cannot be "
         "found"},
        {"unknown_type_after_the_vertices", after.str(), 2, ""},
        {"unknown_type_of_no_vertex",
         PlyBuilder(PlyEncoding::binaryLittleEndian).element("vertex", 0).property("int128 id").str(), 0, "", 0},
        // Text has no sizes: a type nobody knows still takes one token.
        {"ascii_unknown_type", ascii.str(), 2, ""},
    };
}

class Reasons : public ::testing::TestWithParam<Reason> {};

TEST_P(Reasons, NameTheFilesProblemAndNothingElseChanges) {
    const Reason& c = GetParam();
    const Read r = readBytes(c.bytes);
    EXPECT_EQ(r.layer.pointsRead, c.points);
    EXPECT_EQ(r.layer.cloud->size(), static_cast<std::size_t>(c.points));
    EXPECT_EQ(r.facts().error, c.error);
    // The declared count is kept even when no point could be read, so a host can tell a file that
    // failed from one that declares nothing.
    EXPECT_EQ(r.facts().declaredVertices, c.declared);
    // The library's messages are its Spanish ones: the reason is for hosts to ask.
    const std::string last = "\nLinea leida: end_header\nNo puntos leidos: " + std::to_string(c.points);
    // Guards the subtraction below, which would wrap round if the output were shorter than the
    // expected ending.
    ASSERT_GE(r.printed.size(), last.size());
    EXPECT_EQ(r.printed.substr(r.printed.size() - last.size()), last);
    // The reasons for unknown types contain this word, so finding it would mean that a reason had
    // slipped into the printed messages.
    EXPECT_EQ(r.printed.find("unknown"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, Reasons, ::testing::ValuesIn(reasons()), orna::test::caseName);

// ---------------------------------------------------------------- intensity by name

// Four points: colours, intensities of 0..1 for "Intensity", raw scanner values elsewhere.
const Rgb kColours[4] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
// Values for a property named exactly "Intensity", which are scaled by 255 without regard to the
// layer's range. Over its own range of 0.25 to 1 the first would be grey 85, not 127, so the greys
// tell the two rules apart.
const double kUnit[4] = {0.5, 1.0, 0.25, 0.75};
const Rgb kUnitGreys[4] = {{127, 127, 127}, {255, 255, 255}, {63, 63, 63}, {191, 191, 191}};
// 100..300: (v - 100) / 200 * 255, truncated.
const double kRaw[4] = {200, 300, 100, 250};
// 200 is halfway and gives 127.5, so 127; 100 is the minimum and gives 0. That third point is the
// one whose grey differs from the unit greys.
const Rgb kRawGreys[4] = {{127, 127, 127}, {255, 255, 255}, {0, 0, 0}, {191, 191, 191}};

// Which set of colours a row expects. grey128 is the flat grey of a layer that shows neither its
// colours nor its intensity.
enum class Shows { unitGreys, rawGreys, colours, grey128 };

// A row fixes both the file and the way it is read: encoding, colours and intensity columns shape
// the bytes, while path and multiLayer go to the reader.
struct Shade {
    const char* name;
    PlyEncoding encoding;
    bool colour;
    // The intensity properties after x, y, z (and the colour), each with raw values or not.
    std::vector<std::pair<std::string, bool>> intensities;
    const char* path;
    bool multiLayer;
    Shows shows;
    // Counted from 0 in header order: 3 right after x, y, z, and 6 when the three colour columns
    // stand between.
    int intensityProperty;  // the facts' index of the property read as intensity
};
void PrintTo(const Shade& s, std::ostream* os) { *os << s.name; }

std::string shadedFile(const Shade& s) {
    PlyBuilder ply(s.encoding);
    // A copy, since the columns are appended to it. Properties and values must be built in the
    // same order, as record() matches them by position alone.
    std::vector<std::string> properties = orna::test::kPlyXyz;
    if (s.colour) properties = plus(properties, kRgb);
    for (const auto& [property, raw] : s.intensities) properties.push_back(property);
    ply.element("vertex", 4).properties(properties);
    for (int i = 0; i < 4; ++i) {
        // x is the point's index, so the test can tell from the position that a colour belongs to
        // the right point.
        std::vector<double> values = {double(i), 0.5, -1};
        if (s.colour)
            values.insert(values.end(), {double(kColours[i].r), double(kColours[i].g), double(kColours[i].b)});
        // The flag beside the property picks the numbers, so a row with two intensity columns can
        // give them different values and show which one was read.
        for (const auto& [property, raw] : s.intensities) values.push_back(raw ? kRaw[i] : kUnit[i]);
        ply.record(values);
    }
    return ply.str();
}

// The tag is the part of the name before ".ply". With the untagged path, the multiLayer flag
// decides between a plain single layer and the base of a capture set.
const char* const kReflectance = "/s/scan.REFLECTANCE.ply";
const char* const kUntagged = "/s/scan.ply";
constexpr PlyEncoding kAscii = PlyEncoding::ascii;
constexpr PlyEncoding kLittle = PlyEncoding::binaryLittleEndian;
constexpr PlyEncoding kBig = PlyEncoding::binaryBigEndian;

// Rows come in pairs that differ in one condition, such as encoding, tag, colour or name. With
// "intensity" before "Intensity" the exact name is taken at index 4; with "Scalar_Intensity"
// before "intensity", neither of them exact, the first is taken at index 3. The property is
// reported even where the colours or the flat grey are shown.
const Shade kShades[] = {
    // ASCII: a REFLECTANCE layer's grey wins over its colours; elsewhere the grey serves a file without colour.
    {"ascii_Intensity_keeps_its_rule",
     kAscii,
     true,
     {{"float Intensity", false}},
     kReflectance,
     true,
     Shows::unitGreys,
     6},
    {"ascii_intensity_over_its_range",
     kAscii,
     true,
     {{"float intensity", true}},
     kReflectance,
     true,
     Shows::rawGreys,
     6},
    {"ascii_scalar_Intensity",
     kAscii,
     false,
     {{"ushort scalar_Intensity", true}},
     kReflectance,
     true,
     Shows::rawGreys,
     3},
    {"ascii_upper_case_single_layer", kAscii, false, {{"float INTENSITY", true}}, kUntagged, false, Shows::rawGreys, 3},
    {"ascii_colour_first_in_a_single_layer",
     kAscii,
     true,
     {{"float intensity", true}},
     kUntagged,
     false,
     Shows::colours,
     6},
    {"ascii_capture_set_base_is_grey",
     kAscii,
     false,
     {{"float scalar_intensity", true}},
     kUntagged,
     true,
     Shows::grey128,
     3},
    {"ascii_exact_name_wins_wherever_it_stands",
     kAscii,
     false,
     {{"float intensity", true}, {"float Intensity", false}},
     kReflectance,
     true,
     Shows::unitGreys,
     4},
    {"ascii_first_other_name_wins",
     kAscii,
     false,
     {{"float Scalar_Intensity", true}, {"float intensity", false}},
     kReflectance,
     true,
     Shows::rawGreys,
     3},
    // Binary: a file with colours keeps them, REFLECTANCE or not; one without takes the grey.
    {"binary_Intensity_beside_colours",
     kLittle,
     true,
     {{"float Intensity", false}},
     kReflectance,
     true,
     Shows::colours,
     6},
    {"binary_intensity_beside_colours",
     kLittle,
     true,
     {{"float intensity", true}},
     kReflectance,
     true,
     Shows::colours,
     6},
    {"binary_Intensity_without_colour",
     kLittle,
     false,
     {{"float Intensity", false}},
     kReflectance,
     true,
     Shows::unitGreys,
     3},
    {"binary_scalar_Intensity_without_colour",
     kLittle,
     false,
     {{"ushort scalar_Intensity", true}},
     kReflectance,
     true,
     Shows::rawGreys,
     3},
    {"binary_double_intensity_single_layer",
     kBig,
     false,
     {{"double intensity", true}},
     kUntagged,
     false,
     Shows::rawGreys,
     3},
    {"binary_capture_set_base_is_grey",
     kLittle,
     false,
     {{"float intensity", true}},
     kUntagged,
     true,
     Shows::grey128,
     3},
};

class Shades : public ::testing::TestWithParam<Shade> {};

TEST_P(Shades, ShowWhatTheirNamesAndTagsSay) {
    const Shade& s = GetParam();
    const Read r = readBytes(shadedFile(s), s.path, s.multiLayer);
    // Asserted, not merely expected, because the loop below indexes four points.
    ASSERT_EQ(r.layer.pointsRead, 4);
    EXPECT_EQ(r.facts().intensityProperty, s.intensityProperty);
    for (std::size_t i = 0; i < 4; ++i) {
        const Rgb want = s.shows == Shows::unitGreys  ? kUnitGreys[i]
                         : s.shows == Shows::rawGreys ? kRawGreys[i]
                         : s.shows == Shows::colours  ? kColours[i]
                                                      : Rgb{128, 128, 128};
        EXPECT_EQ(r.colour(i), want) << "point " << i;
        EXPECT_EQ(r.layer.cloud->points[i].x, static_cast<float>(i)) << "point " << i;
        // Alpha is part of the result too: it is 0 when a binary file brings its own colours, and
        // 255 for ASCII files and for binary ones without colour.
        EXPECT_EQ(r.layer.cloud->points[i].a, s.encoding == kAscii || !s.colour ? 255 : 0) << "point " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Names, Shades, ::testing::ValuesIn(kShades), orna::test::caseName);

// The grey of a raw value over its layer's range.
struct RangeGrey {
    const char* name;
    // The value and the layer's smallest and largest values, as floats, the types in which the
    // widest range no longer fits.
    float v, minimum, maximum;
    int grey;
};
void PrintTo(const RangeGrey& g, std::ostream* os) { *os << g.name; }

class RangeGreys : public ::testing::TestWithParam<RangeGrey> {};

TEST_P(RangeGreys, AreTheValuesPlaceInTheRange) {
    const RangeGrey& g = GetParam();
    EXPECT_EQ(ornapcl::rangeGreyByte(g.v, g.minimum, g.maximum), g.grey);
}

// 5 in 3..7 is halfway, 127.5, and truncates to 127. An empty range has nothing to divide by and
// gives 128. The widest row spans 6.8e38, more than a float can hold, so its 255 depends on the
// difference being taken in a wider type.
INSTANTIATE_TEST_SUITE_P(Values, RangeGreys,
                         ::testing::Values(RangeGrey{"minimum", 3, 3, 7, 0}, RangeGrey{"maximum", 7, 3, 7, 255},
                                           RangeGrey{"middle_truncated", 5, 3, 7, 127},
                                           RangeGrey{"negative_range", -1, -3, 1, 127},
                                           RangeGrey{"one_value_has_no_contrast", 5, 5, 5, 128},
                                           RangeGrey{"nan_is_black", NAN, 0, 1, 0},
                                           RangeGrey{"infinity_is_black", INFINITY, 0, 1, 0},
                                           RangeGrey{"widest_floats", 3.4e38f, -3.4e38f, 3.4e38f, 255}),
                         orna::test::caseName);

// The range is the finite values'; a layer of one value is grey 128 throughout.
TEST(LayerRanges, TakeTheLayersFiniteValues) {
    // Reads three declared vertices from hand-written lines, which lets a case hold nan or inf or
    // leave a line out. One channel is enough to report, as the layers here are shades of grey.
    const auto greys = [](const std::string& lines) {
        const Read r = readBytes(PlyBuilder()
                                     .element("vertex", 3)
                                     .properties(plus(orna::test::kPlyXyz, {"float intensity"}))
                                     .data(lines)
                                     .str(),
                                 kReflectance, true);
        std::vector<int> out;
        for (std::size_t i = 0; i < 3; ++i) out.push_back(r.colour(i).r);
        return out;
    };
    // The range is 1..3, so 1 gives 0 and 3 gives 255. Had nan entered the range, the other two
    // could not be placed in it.
    EXPECT_EQ(greys("0 0 0 nan\n0 0 0 1\n0 0 0 3\n"), (std::vector<int>{0, 0, 255}));
    // With infinity left out the range is -1..1. The infinite value itself is black, not white.
    EXPECT_EQ(greys("0 0 0 inf\n0 0 0 -1\n0 0 0 1\n"), (std::vector<int>{0, 0, 255}));
    // No contrast to show: the smallest and the largest value are both 42, so the points take the
    // middle grey.
    EXPECT_EQ(greys("0 0 0 42\n0 0 0 42\n0 0 0 42\n"), (std::vector<int>{128, 128, 128}));
    // A cut-off file: the stand-ins take no part in the range and stay black.
    EXPECT_EQ(greys("0 0 0 2\n0 0 0 4\n"), (std::vector<int>{0, 255, 0}));
}

// Real files: CGAL's int intensity beside colours, as a REFLECTANCE layer and as a single layer.
TEST(RealIntensities, ShadeAReflectanceLayerOverTheirRange) {
    ORNA_REQUIRE_FIXTURE(colours, "ply/cgal_colors.ply");
    ORNA_REQUIRE_FIXTURE(example, "ply/cgal_example.ply");
    // Both files are read as part of a set, so the tag in the path is the one thing that changes
    // between the two reads of the first file.
    const auto read = [](const std::string& path, const char* tagPath) {
        return readBytes(orna::test::readFile(path), tagPath, true);
    };
    const Read reflectance = read(colours, kReflectance);
    ASSERT_EQ(reflectance.layer.pointsRead, 3);
    // 10, 20, 30 over 10..30.
    EXPECT_EQ(reflectance.colour(0), (Rgb{0, 0, 0}));
    // 20 is halfway from 10 to 30, so 127.5 truncated.
    EXPECT_EQ(reflectance.colour(1), (Rgb{127, 127, 127}));
    EXPECT_EQ(reflectance.colour(2), (Rgb{255, 255, 255}));
    // Looks the index up in the property list, which shows that it points at the intended column
    // and not merely at one with fitting values.
    EXPECT_EQ(reflectance.facts().properties.at(static_cast<std::size_t>(reflectance.facts().intensityProperty)).name,
              "intensity");
    // The same bytes under another tag keep their colours, so the grey above came from the tag and
    // not from the file.
    const Read rgb = read(colours, "/s/scan.RGB.ply");
    EXPECT_EQ(rgb.colour(0), (Rgb{255, 0, 0}));
    EXPECT_EQ(rgb.colour(1), (Rgb{0, 255, 0}));
    // double 0.8, 0.76, 0.99 over 0.76..0.99.
    const Read doubles = read(example, kReflectance);
    ASSERT_EQ(doubles.layer.pointsRead, 3);
    // (0.8 - 0.76) / 0.23 * 255 is about 44.3, truncated to 44; 0.76 is the minimum and 0.99 the
    // maximum.
    EXPECT_EQ(doubles.colour(0), (Rgb{44, 44, 44}));
    EXPECT_EQ(doubles.colour(1), (Rgb{0, 0, 0}));
    EXPECT_EQ(doubles.colour(2), (Rgb{255, 255, 255}));
}

// ---------------------------------------------------------------- several vertex lines

// Files with more than one "element vertex" line, each against the same
// points under a single one: the count is the last line's, and the last
// vertex element that declares properties lays the vertices out; ASCII lines
// start at the first vertex element.
struct Vertices {
    // A file with several vertex lines, the single-line file it must equal, and the number of
    // points both give.
    const char* name;
    std::string file;
    std::string sameAs;
    int points;
};
void PrintTo(const Vertices& v, std::ostream* os) { *os << v.name; }

std::vector<Vertices> severalVertexLines() {
    // Takes the builder by value, so the three records go to a copy. They are laid out by the
    // first element named "vertex", which is why that one declares the properties in each file
    // here.
    const auto threePoints = [](PlyBuilder ply) {
        return ply.record(1, 2, 3, 10, 20, 30).record(4, 5, 6, 40, 50, 60).record(7, 8, 9, 70, 80, 90).str();
    };
    const auto one = [&](PlyEncoding e, std::uint64_t count) {
        PlyBuilder ply(e);
        ply.element("vertex", count).properties(orna::test::kPlyXyzRgb);
        return ply;
    };
    // The pattern of a writer that puts down 0 first and states the real count in a second line
    // without properties.
    PlyBuilder patched = one(kAscii, 0);
    patched.element("vertex", 3);
    // Properties declared twice must not add up: the layer has six, not twelve, which the
    // comparison of the facts checks.
    PlyBuilder twice = one(kAscii, 1);
    twice.element("vertex", 3).properties(orna::test::kPlyXyzRgb);
    // The later count wins even when it is smaller: three records follow in the data, but two are
    // read.
    PlyBuilder smaller = one(kAscii, 9);
    smaller.element("vertex", 2);
    PlyBuilder binaryPatched = one(kLittle, 0);
    binaryPatched.element("vertex", 3);
    // An element before the vertices and one between the two vertex lines.
    PlyBuilder between(kAscii);
    // One origin line has to be skipped before the vertices. A face element of no records parts
    // the two vertex lines, so they are not neighbours in the header either.
    between.element("origin", 1).property("float a").element("vertex", 0).properties(orna::test::kPlyXyzRgb);
    between.element("face", 0).property("list uchar int vertex_indices").element("vertex", 3);
    // This ends the header, so it must come after the last element line. It also puts the origin's
    // line ahead of the vertex records.
    between.recordOf("origin", {9});
    PlyBuilder betweenOnce(kAscii);
    // The same elements and data with a single vertex line that has the final count.
    betweenOnce.element("origin", 1).property("float a").element("vertex", 3).properties(orna::test::kPlyXyzRgb);
    betweenOnce.element("face", 0).property("list uchar int vertex_indices").recordOf("origin", {9});
    return {
        {"count_patched_by_a_later_line", threePoints(patched), threePoints(one(kAscii, 3)), 3},
        {"both_lines_declare_the_properties", threePoints(twice), threePoints(one(kAscii, 3)), 3},
        {"a_later_smaller_count", threePoints(smaller), threePoints(one(kAscii, 2)), 2},
        {"elements_before_and_between", threePoints(between), threePoints(betweenOnce), 3},
        {"binary_count_patched_by_a_later_line", threePoints(binaryPatched), threePoints(one(kLittle, 3)), 3},
    };
}

class SeveralVertexLines : public ::testing::TestWithParam<Vertices> {};

TEST_P(SeveralVertexLines, ReadAsOneLineWould) {
    const Vertices& v = GetParam();
    const Read got = readBytes(v.file);
    // Read by the same reader, so the absolute number of points is checked for both files; equal
    // clouds alone could both be wrong.
    const Read same = readBytes(v.sameAs);
    EXPECT_EQ(got.layer.pointsRead, v.points);
    EXPECT_EQ(same.layer.pointsRead, v.points);
    EXPECT_EQ(orna::oracle::firstDifference(*same.layer.cloud, *got.layer.cloud), "");
    EXPECT_EQ(got.facts().declaredVertices, same.facts().declaredVertices);
    // Stops on different sizes, because the loop reads both lists by one index.
    ASSERT_EQ(got.facts().properties.size(), same.facts().properties.size());
    for (std::size_t i = 0; i < got.facts().properties.size(); ++i)
        EXPECT_EQ(got.facts().properties[i].name, same.facts().properties[i].name);
}

INSTANTIATE_TEST_SUITE_P(Files, SeveralVertexLines, ::testing::ValuesIn(severalVertexLines()), orna::test::caseName);

// ---------------------------------------------------------------- stand-ins of cut-off ASCII files

// Default points (at the origin, black) stand in for the lines a file lacks,
// at most max(2^20, the data's bytes / 32) of them.
struct Cut {
    const char* name;
    std::function<std::string()> bytes;  // made when the row runs: one is 50 MB
    int read;
    std::size_t layer;  // 0: one stand-in per 32 bytes of data, after the lines read
};
void PrintTo(const Cut& c, std::ostream* os) { *os << c.name; }

constexpr std::size_t kFewest = std::size_t{1} << 20;

// Counts what follows the end_header line, whose text and newline are 11 bytes. Without that line
// there is no data and the result is 0.
std::size_t dataBytes(const std::string& bytes) {
    const std::size_t end = bytes.find("end_header\n");
    return end == std::string::npos ? 0 : bytes.size() - end - 11;
}

// The end_header line is left out by a setting on the builder, so it also stays out when str() is
// called later.
PlyBuilder declaring(std::uint64_t count, bool endHeader) {
    PlyBuilder ply;
    ply.element("vertex", count).properties(orna::test::kPlyXyzRgb);
    if (!endHeader) ply.withoutEndHeader();
    return ply;
}

const Cut kCuts[] = {
    {"declares_100_holds_2",
     [] { return declaring(100, true).record(1, 2, 3, 4, 5, 6).record(7, 8, 9, 1, 2, 3).str(); }, 2, 100},
    {"declares_5000_holds_1", [] { return declaring(5000, true).record(1, 2, 3, 4, 5, 6).str(); }, 1, 5000},
    {"no_end_header_keeps_the_declared_count", [] { return declaring(3, false).line("1 2 3 4 5 6").str(); }, 0, 3},
    {"no_end_header_and_a_huge_count", [] { return declaring(2000000000, false).str(); }, 0, kFewest},
    {"one_50_MB_line_under_two_billion",
     [] { return declaring(2000000000, true).data("1 2 3 4 5 6 " + std::string(50u << 20, '7') + "\n").str(); }, 1, 0},
};
class CutOff : public ::testing::TestWithParam<Cut> {};

TEST_P(CutOff, GetsStandInsForTheMissingLines) {
    const Cut& c = GetParam();
    const std::string bytes = c.bytes();
    // A row with layer 0 gets its size from the file, since it depends on the bytes that were
    // built.
    const std::size_t layer = c.layer != 0 ? c.layer : static_cast<std::size_t>(c.read) + dataBytes(bytes) / 32;
    const Read r = readBytes(bytes);
    EXPECT_EQ(r.layer.pointsRead, c.read);
    // Must hold before the points are indexed below, where layer - 1 is the last of them.
    ASSERT_EQ(r.layer.cloud->size(), layer);
    // Checks the row's own expectation against the documented limit, so a wrong number in the
    // table is noticed too.
    EXPECT_LE(layer - static_cast<std::size_t>(c.read), std::max(kFewest, dataBytes(bytes) / 32));
    EXPECT_EQ(r.facts().pointsRead, c.read);
    EXPECT_EQ(r.facts().error, "");
    // The real points must come first and be unchanged; rows that read none have nothing to
    // compare here.
    if (c.read > 0) {
        EXPECT_EQ(r.layer.cloud->points[0].x, 1.0f);
        EXPECT_EQ(r.colour(0), (Rgb{4, 5, 6}));
    }
    // The stand-ins: at the origin, black.
    for (std::size_t i : {static_cast<std::size_t>(c.read), layer - 1}) {
        const auto& p = r.layer.cloud->points[i];
        EXPECT_TRUE(p.x == 0 && p.y == 0 && p.z == 0 && p.r == 0 && p.g == 0 && p.b == 0) << "point " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CutOff, ::testing::ValuesIn(kCuts), orna::test::caseName);

// ---------------------------------------------------------------- many properties

// Columns by name however many properties come first: 5,000 before x, y, z
// and the colour, in both encodings, read as the same points in the
// converter's layout.
using orna::test::NamedEncoding;

class ManyProperties : public ::testing::TestWithParam<NamedEncoding> {};

TEST_P(ManyProperties, ReadTheirColumnsByName) {
    std::vector<std::string> properties;
    // Distinct names, none of which is a coordinate or a colour, so they push x to index 5000
    // without being taken for a column.
    for (int i = 0; i < 5000; ++i) properties.push_back("float q" + std::to_string(i));
    properties = plus(properties, orna::test::kPlyXyzRgb);
    PlyBuilder many(GetParam().encoding), few(GetParam().encoding);
    many.element("vertex", 3).properties(properties);
    few.element("vertex", 3).properties(orna::test::kPlyXyzRgb);
    for (int i = 0; i < 3; ++i) {
        // Filled with 0.5, which differs from the coordinates and colours of the points, so a
        // column picked at the wrong index changes the result.
        std::vector<double> values(5000, 0.5);
        const std::vector<double> point = {1.5 * i, -2.0 * i, 3.0, 10.0 * i, 20, 30};
        values.insert(values.end(), point.begin(), point.end());
        many.record(values);
        // The same six values without the 5,000 before them, so few is the reference for many.
        few.record(point);
    }
    const Read got = readBytes(many.str());
    const Read same = readBytes(few.str());
    EXPECT_EQ(got.layer.pointsRead, 3);
    EXPECT_EQ(got.facts().error, "");
    // The 5,000 fillers and the six real columns: the facts list the properties that are not used
    // as well.
    EXPECT_EQ(got.facts().properties.size(), 5006u);
    EXPECT_EQ(orna::oracle::firstDifference(*same.layer.cloud, *got.layer.cloud), "");
}

INSTANTIATE_TEST_SUITE_P(Encodings, ManyProperties,
                         ::testing::Values(NamedEncoding{"ascii", kAscii}, NamedEncoding{"little_endian", kLittle},
                                           NamedEncoding{"big_endian", kBig}),
                         orna::test::caseName);

// An ASCII line is kept to 1 MiB: columns past it cannot be read, and the
// layer says so; a long tail after the columns read costs nothing.
TEST(LongLines, ColumnsPastTheLineLimitAreNamedInTheReason) {
    // 100 characters over the limit, taken from the reader's constant so that the test follows it
    // if it changes.
    const std::string longToken(ornapcl::LineReader::kMaxLine + 100, '7');
    PlyBuilder ply;
    ply.element("vertex", 3).properties({"float a", "float x", "float y", "float z"});
    ply.data(longToken + " 1 2 3\n").data("0 4 5 6\n").data(longToken + " 7 8 9\n");
    const Read r = readBytes(ply.str());
    // Over-long lines still count as points: their columns read as 0, but the layer keeps its size
    // and order.
    EXPECT_EQ(r.layer.pointsRead, 3);
    EXPECT_EQ(
        r.facts().error,
        "2 vertex lines are longer than the 1 MiB a line is read to, and columns read lie past it: they read as 0");
    // The short line between two long ones reads normally, so the rest of a cut line is skipped
    // and not taken for the next vertex.
    EXPECT_EQ(r.layer.cloud->points[1].x, 4.0f);
    EXPECT_EQ(r.layer.cloud->points[2].x, 0.0f);

    PlyBuilder tail;
    // The mirror case: the line is just as long, but x, y, z come before the limit, so nothing
    // that is needed is lost.
    tail.element("vertex", 2).properties(orna::test::kPlyXyz).data("1 2 3 " + longToken + "\n4 5 6\n");
    EXPECT_EQ(readBytes(tail.str()).facts().error, "");
}

// The header of the fault report: 540,000 properties before x, y, z make every
// data line longer than 1 MiB. Its columns are found by name all the same,
// and the reason says why they read as 0.
TEST(LongLines, HalfAMillionPropertiesBeforeTheCoordinates) {
    constexpr int kBefore = 540000;
    std::string header = "ply\nformat ascii 1.0\nelement vertex 2\n";
    // The header is put together as plain text, without the builder, which would also split and
    // store these lines as properties.
    for (int i = 0; i < kBefore; ++i) header += "property uchar p" + std::to_string(i) + "\n";
    header += "property float x\nproperty float y\nproperty float z\nend_header\n";
    std::string line;
    // Two bytes per column make 1,080,000 bytes before x, just over the 1,048,576 of the limit.
    for (int i = 0; i < kBefore; ++i) line += "0 ";
    const Read r = readBytes(header + line + "1 2 3\n" + line + "4 5 6\n");
    EXPECT_EQ(r.layer.pointsRead, 2);
    EXPECT_EQ(r.facts().properties.size(), static_cast<std::size_t>(kBefore) + 3);
    // The last name shows that the property list was kept to its end and in order.
    EXPECT_EQ(r.facts().properties.back().name, "z");
    EXPECT_NE(r.facts().error.find("2 vertex lines are longer than the 1 MiB"), std::string::npos) << r.facts().error;
}

}  // namespace

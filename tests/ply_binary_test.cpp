// Binary PLY layers against PCL 1.13's reader, and the decoder on every small
// layout of one to three vertex properties, cut at every record.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "loading/layer_facts.h"
#include "loading/ply_layer_reader.h"
#include "platform/byte_source.h"
#include "platform/messages.h"
#include "ply_builder.h"
#include "ply_oracle.h"
#include "test_support.h"

namespace {

using orna::oracle::Cloud;
using orna::oracle::Layout;
using orna::test::lines;
using orna::test::PlyBuilder;
using orna::test::PlyEncoding;

// One reading by this library: the returned layer together with the warnings and the text output
// it gave. Both are stored here as values because the capture that collected them ends with
// readBytes.
struct OurRead {
    ornapcl::PlyLayerRead layer;
    std::vector<std::string> warnings;
    std::string output;
};

// Runs the reader on bytes held in memory, so the caller can cut or damage them without writing a
// file. The layer's own name is always "layer.ply"; tests vary tagPath and multiLayer instead to
// choose how the layer is treated.
OurRead readBytes(const std::string& bytes, const char* tagPath, bool multiLayer) {
    OurRead r;
    ornapcl::platform::MemorySource source(bytes);
    // The capture has to exist before the reader runs, and its messages have to be taken out
    // before it goes out of scope at the return.
    ornapcl::MessageCapture capture;
    r.layer = ornapcl::readPlyLayer(source, "layer.ply", tagPath, multiLayer);
    r.warnings = capture.messages().warnings();
    r.output = capture.messages().output();
    return r;
}

// PCL's layer and what it printed.
struct PclRead {
    // Stays false until the oracle's reader reports success; callers assert it before they use the
    // cloud.
    bool ok = false;
    Cloud cloud;
    std::vector<std::string> printed;
};

// Wraps the two-argument function of the same name in orna::oracle. PCL reports missing fields on
// stderr, so that stream is captured around the call and split into lines. GoogleTest allows one
// stderr capture at a time, so nothing inside may start another, and no return may come between
// the start and the end of the capture.
PclRead readWithPcl(const std::string& path) {
    PclRead r;
    ::testing::internal::CaptureStderr();
    r.ok = orna::oracle::readWithPcl(path, r.cloud);
    r.printed = lines(::testing::internal::GetCapturedStderr());
    return r;
}

// One row of the comparison table. The name becomes the first part of a GoogleTest name, so it has
// to be unique in the table and made of letters, digits and underscores.
struct Case {
    const char* name;
    Layout layout;
    // Applies to the whole table as it stands, since its rows set just the name and the layout.
    std::uint32_t records = 7;
};

// Builds a layout that has a vertex element alone. A property is written without the word
// "property", as in "float x" or "list uchar int idx"; the type comes first and the name last.
Layout vertex(std::vector<std::string> properties, bool bigEndian = false) {
    Layout l;
    l.vertex = std::move(properties);
    l.bigEndian = bigEndian;
    return l;
}

// Adds header lines around the vertex element of a finished layout. Unlike the entries given to
// vertex(), these are whole lines, "element face 4" as well as "property int a". An empty list
// leaves that side without further elements.
Layout with(Layout l, std::vector<std::string> before, std::vector<std::string> after) {
    l.before = std::move(before);
    l.after = std::move(after);
    return l;
}

// pclCases() reads this while kPclCases is being initialised. Objects at namespace scope in one
// source file are initialised from top to bottom, so this definition has to stay above kPclCases;
// below it, the function would use a vector that is not yet constructed.
const std::vector<std::string> kFaces = {"element face 4", "property list uchar int vertex_indices"};

// Builds the table of layouts compared with PCL: type names, byte orders, colour in channels or
// packed, intensity, lists, and elements before or after the vertices. Tests address a row by its
// position, so its name and its layout always come from the same index.
std::vector<Case> pclCases() {
    const std::vector<std::string> xyz = {"float x", "float y", "float z"};
    // Takes the first list by value and appends to that copy, so shared lists such as xyz stay as
    // they are and can be used in the next row. Nested calls append from the inside out:
    // plus(plus(xyz, rgb), more) gives x, y, z, red, green, blue and then more.
    const auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> rgb = {"uchar red", "uchar green", "uchar blue"};
    const std::vector<std::string> normals = {"float nx", "float ny", "float nz"};
    std::vector<std::string> manyFloats;  // more than a header once described
    // Gives the names q0 to q4999. In the row that puts them first, x starts 5000 times 4 bytes,
    // or 20000 bytes, into each record.
    for (int i = 0; i < 5000; ++i) manyFloats.push_back("float q" + std::to_string(i));
    return {
        {"xyz", vertex(xyz)},
        {"xyz_rgb", vertex(plus(xyz, rgb))},
        {"xyz_rgb_big_endian", vertex(plus(xyz, rgb), true)},
        {"xyz_rgb_alpha", vertex(plus(plus(xyz, rgb), {"uchar alpha"}))},
        {"sized_type_names", vertex({"float32 x", "float32 y", "float32 z", "uint8 red", "uint8 green", "uint8 blue"})},
        {"normals_rgb_alpha_faces", with(vertex(plus(plus(plus(xyz, normals), rgb), {"uchar alpha"})), {}, kFaces)},
        {"double_xyz_normals_rgb", vertex({"double x", "double y", "double z", "double nx", "double ny", "double nz",
                                           "uchar red", "uchar green", "uchar blue"})},
        {"integer_coordinates", vertex({"char x", "ushort y", "int z", "uchar red", "uchar green", "uchar blue"})},
        {"uint_double_short_big_endian", vertex({"uint x", "double y", "short z"}, true)},
        {"diffuse_colour", vertex(plus(xyz, {"uchar diffuse_red", "uchar diffuse_green", "uchar diffuse_blue"}))},
        {"packed_float_rgb", vertex(plus(xyz, {"float rgb"}))},
        {"packed_uint_rgba_big_endian", vertex(plus(xyz, {"uint rgba"}), true)},
        {"packed_before_triple", vertex(plus(plus(xyz, {"uint rgb"}), rgb))},
        {"triple_before_packed", vertex(plus(plus(xyz, rgb), {"float rgb"}))},
        {"packed_int_is_no_colour", vertex(plus(xyz, {"int rgb"}))},
        {"float_channels", vertex(plus(xyz, {"float red", "float green", "float blue"}))},
        {"ushort_channels_big_endian", vertex(plus(xyz, {"ushort red", "ushort green", "ushort blue"}), true)},
        {"intensity", vertex(plus(xyz, {"float Intensity"}))},
        {"intensity_normals", vertex(plus(plus(xyz, normals), {"float Intensity"}))},
        {"intensity_then_rgb", vertex(plus(plus(xyz, {"float Intensity"}), rgb))},
        {"intensity_double_big_endian", vertex(plus(xyz, {"double Intensity"}), true)},
        {"intensity_uchar", vertex(plus(xyz, {"uchar Intensity"}))},
        {"lowercase_intensity", vertex(plus(xyz, {"uchar intensity"}))},
        {"scalar_intensity_then_rgb", vertex(plus(plus(xyz, {"float scalar_Intensity"}), rgb))},
        {"upper_case_intensity_double_big_endian", vertex(plus(xyz, {"double INTENSITY"}), true)},
        {"exact_intensity_after_lowercase", vertex(plus(xyz, {"short intensity", "float Intensity"}))},
        {"many_properties_before_xyz", vertex(plus(plus(manyFloats, xyz), rgb))},
        {"other_property_first", vertex(plus(plus({"float quality"}, xyz), rgb))},
        {"y_before_x_no_z", vertex({"ushort y", "char x", "double i"})},
        {"no_coordinates", vertex(plus({"float a", "float b"}, rgb))},
        {"vertex_list", vertex(plus(plus(xyz, rgb), {"list uchar int idx", "float quality"}))},
        {"vertex_list_uint_count", vertex(plus(plus(xyz, rgb), {"list uint float w"}))},
        {"vertex_list_without_pcl_callbacks", vertex(plus(plus(xyz, rgb), {"list uchar float w"}))},
        {"scalar_element_before",
         with(vertex(plus(xyz, rgb)),
              {"element origin 1", "property double x", "property double y", "property double z"}, {})},
        {"faces_with_more_after", with(vertex(xyz), {},
                                       {"element face 3", "property list uchar int vertex_indices",
                                        "property int flags", "element edge 2", "property int a"})},
    };
}

// Initialised after kFaces, which its rows copy. The test body and the test's name both index this
// vector, so it must not change once the tests are registered.
const std::vector<Case> kPclCases = pclCases();

// The parameter is a pair of indices, first into kPclCases and then into kReadModes. Plain numbers
// keep the parameter small when GoogleTest prints it, where a row would bring its whole layout
// along.
class PclDifferential : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

// Both readers get the same generated bytes. PCL's cloud is not compared directly: expectedLayer()
// first turns it into what this library shows in the chosen mode, and firstDifference() then has
// to return an empty text. The remaining checks cover what lies outside the points: warnings,
// counts, cloud shape and sensor pose.
TEST_P(PclDifferential, SameLayerAsPclUnderThisLibrarysRules) {
    const Case& c = kPclCases[std::get<0>(GetParam())];
    const orna::oracle::ReadMode& mode = orna::oracle::kReadModes[std::get<1>(GetParam())];
    // Asserted before anything is generated, so a row that PCL cannot judge fails for that reason
    // and not through a puzzling difference in values.
    ASSERT_TRUE(orna::oracle::pclIsOracle(c.layout, c.records))
        << "the table holds layouts PCL reads as their names say";
    const orna::oracle::Generated file = orna::oracle::generate(c.layout, c.records, 11);
    orna::test::TempDir dir;
    // PCL's side takes a path, so the bytes go to disk for it, while our reader gets the same
    // string from memory. The directory object lives until the end of the test and so outlasts the
    // reading.
    const PclRead pcl = readWithPcl(dir.write("layer.ply", file.bytes));
    ASSERT_TRUE(pcl.ok);
    // The expected layer is worked out from these points, so a short PCL cloud has to stop the
    // test here.
    ASSERT_EQ(pcl.cloud.size(), c.records);
    const OurRead ours = readBytes(file.bytes, mode.tagPath, mode.multiLayer);
    const Cloud& layer = *ours.layer.cloud;
    EXPECT_EQ(orna::oracle::firstDifference(orna::oracle::expectedLayer(c.layout, file, pcl.cloud, mode.shown), layer),
              "");
    // The expectation is derived from what PCL printed in this very run, not from a fixed list, so
    // the order and the number of the warnings count too.
    EXPECT_EQ(ours.warnings, orna::oracle::expectedWarnings(c.layout, pcl.printed));
    EXPECT_EQ(ours.layer.pointsRead, static_cast<int>(c.records));
    EXPECT_TRUE(ours.layer.binary);
    // PCL describes an unorganised cloud as one row: the width is the number of points and the
    // height is 1.
    EXPECT_EQ(layer.width, c.records);
    EXPECT_EQ(layer.height, 1u);
    EXPECT_TRUE(layer.is_dense);
    EXPECT_EQ(layer.sensor_origin_, Eigen::Vector4f::Zero());
    // Compares the four coefficients exactly. The negated quaternion describes the same rotation
    // but would fail here, as the default pose is expected to the letter.
    EXPECT_TRUE(layer.sensor_orientation_.coeffs() == Eigen::Quaternionf::Identity().coeffs());
}

// Each layout read as an untagged single layer, a REFLECTANCE layer and an
// untagged layer of a capture set: "xyz_rgb_reflectance".
INSTANTIATE_TEST_SUITE_P(Layouts, PclDifferential,
                         ::testing::Combine(::testing::Range<std::size_t>(0, kPclCases.size()),
                                            ::testing::Range<std::size_t>(0, std::size(orna::oracle::kReadModes))),
                         [](const auto& tc) {
                             // Joins the two names with an underscore. The pair has to be unique,
                             // because GoogleTest refuses two instances with the same name in one
                             // suite.
                             return std::string(kPclCases[std::get<0>(tc.param)].name) + "_" +
                                    orna::oracle::kReadModes[std::get<1>(tc.param)].name;
                         });

bool declaresBinary(const std::string& bytes) {
    // The search stops at "end_header" so that payload bytes cannot be taken for a format line.
    // Without that word find() gives npos, and substr() then takes the whole text. The prefix
    // "format binary_" covers both byte orders.
    const std::size_t end = bytes.find("end_header");
    return bytes.substr(0, end).find("format binary_") != std::string::npos;
}

// The vertex count the header declares, 0 without one.
long declaredVertexCount(const std::string& bytes) {
    const std::size_t at = bytes.substr(0, bytes.find("end_header")).find("element vertex");
    // "element vertex" has 14 characters, so the number is read from the blank after it, which
    // atol skips: "element vertex 8" gives 8. The position was found in a prefix of the same text
    // and therefore holds in the full bytes too.
    return at == std::string::npos ? 0 : std::atol(bytes.c_str() + at + 14);
}

// The property lines of the vertex element, as the file writes them.
std::vector<std::string> vertexPropertyLines(const std::string& bytes) {
    std::vector<std::string> out;
    bool inVertex = false;
    for (std::string line : lines(bytes.substr(0, bytes.find("end_header")))) {
        // A header with CRLF line ends leaves the '\r' on the line. It has to go, since the names
        // are later compared with the very end of the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // An element line switches collecting on or off and is not collected itself. After
        // "element vertex 8" the property lines are kept, and after "element face 4" they are
        // passed over until another vertex element comes.
        if (line.rfind("element ", 0) == 0) inVertex = line.rfind("element vertex", 0) == 0;
        else if (inVertex && line.rfind("property ", 0) == 0) out.push_back(line);
    }
    return out;
}

// No data line starts or ends with a blank or holds two in a row: where one
// does, the reader's token rule (every blank ends a token) parts from PCL's.
bool plainTokens(const std::string& bytes) {
    // Finds the line break that closes the end_header line, so the data starts one byte later.
    // Without such a break there is no data line to object to, and the answer is true.
    const std::size_t end = bytes.find('\n', bytes.find("end_header"));
    if (end == std::string::npos) return true;
    for (std::string line : lines(bytes.substr(end + 1))) {
        // Removed before the ends are looked at; otherwise the last character of "1 2 3 \r" would
        // be '\r' and the blank before it would go unnoticed.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && (line.front() == ' ' || line.back() == ' ')) return false;
        // With the check above, "1 2 3" passes while " 1 2 3", "1 2 3 " and "1  2 3" do not.
        if (line.find("  ") != std::string::npos) return false;
    }
    return true;
}

// Every sample of other programs that PCL reads, as PCL reads it: where PCL
// finds a field, the layer holds the same values; where it warns of one, the
// file has no such field (a grey layer, no coordinate), or declares it with a
// type PCL does not convert (the sample tests pin those values from the
// file's bytes). Binary layers also repeat PCL's warnings for what they lack.
const char* const kPclSamples[] = {
    "assimp_Wuson.ply",
    "assimp_cube.ply",
    "assimp_float-color.ply",
    "assimp_points.ply",
    "cgal_colored_tetra.ply",
    "cgal_colors.ply",
    "cgal_example.ply",
    "easy3d_bunny.ply",
    "meshlab_T.ply",
    "meshlab_brain.ply",
    "meshlab_matteonormb.ply",
    "meshlab_screwdriver.ply",
    "open3d_bathtub_0154_voxel.ply",
    "open3d_fragment_002.ply",
    "open3d_test_sample_custom.ply",
    "open3d_test_sample_wrong_format.ply",
    "pcl_cube.ply",
    "pdal_issue_2421.ply",
    "pdal_mesh.ply",
    "pdal_simple_binary.ply",
    "pdal_simple_text.ply",
    "pdal_sized_dims.ply",
    "pdal_text_extradim.ply",
    "pdal_unsized_dims.ply",
    "potree_ripple_ascii.ply",
    "potree_ripple_bin.ply",
};
// Samples PCL is no oracle for; the sample tests pin them. Two ASCII files it
// does not read, and one without vertices, whose conversion PCL leaves undefined
// (it takes the first point of an empty cloud).
const char* const kSamplesPclRefuses[] = {"assimp_issue623.ply", "stanford_bun_zipper_res4.ply", "pdal_no_vertex.ply"};

// The parameter is a file name below the "ply/" fixtures, taken from kPclSamples.
class PclDifferentialFixtures : public ::testing::TestWithParam<const char*> {};

// Reads a sample with both readers, then uses the header and PCL's warnings to decide which
// coordinates and colours can be compared at all. Differing points are counted and checked once at
// the end, so a large sample that goes wrong gives one failure and not thousands.
TEST_P(PclDifferentialFixtures, ReadsAsPclReadsIt) {
    ORNA_REQUIRE_FIXTURE(path, std::string("ply/") + GetParam());
    const std::string bytes = orna::test::readFile(path);
    // This has to come before PCL reads the file. A header without a vertex element gives 0 as
    // well and stops here too.
    ASSERT_GT(declaredVertexCount(bytes), 0) << "PCL's conversion of a cloud without points is undefined: no oracle";
    const bool binary = declaresBinary(bytes);
    const PclRead pcl = readWithPcl(path);
    ASSERT_TRUE(pcl.ok);
    ornapcl::PlyLayerRead ours;
    ornapcl::MessageCapture capture;
    // The tag path is a fixed text, not the sample's own path, and the layer is read as a single
    // one, so all samples are read in the same mode.
    ours = ornapcl::readPlyLayer(path.c_str(), "/samples/layer.ply", false);
    const Cloud& layer = *ours.cloud;
    // Asserted because the loop below uses one index for both clouds.
    ASSERT_EQ(layer.size(), pcl.cloud.size());
    // Looks for PCL's complete message line. The printed text was already split into lines, so
    // there is no line break here, whereas the expected warnings below end with one.
    const auto warned = [&pcl](const char* field) {
        return std::find(pcl.printed.begin(), pcl.printed.end(),
                         std::string("Failed to find match for field '") + field + "'.") != pcl.printed.end();
    };
    const std::vector<std::string> properties = vertexPropertyLines(bytes);
    // Asks whether the vertex element has a property of this name, with a null type accepting any.
    // The blank before the name is part of the comparison: "property float x" has 16 characters
    // and is compared from position 14, which gives " x", while a line ending in "nx" does not
    // match x.
    const auto declared = [&properties](const std::string& name, const char* type) {
        for (const std::string& line : properties)
            if (line.size() > name.size() + 1 &&
                line.compare(line.size() - name.size() - 1, std::string::npos, " " + name) == 0 &&
                (!type || line.find(std::string(" ") + type + " ") != std::string::npos))
                return true;
        return false;
    };
    // PLY has two names for the same one-byte type, uchar and uint8, and both count. The three
    // channels need not use the same spelling.
    const bool uint8Triple = (declared("red", "uchar") || declared("red", "uint8")) &&
                             (declared("green", "uchar") || declared("green", "uint8")) &&
                             (declared("blue", "uchar") || declared("blue", "uint8"));
    // True as soon as one channel is declared, whatever its type. The plain grey is expected
    // further down just for files where this is false.
    const bool anyTriple = declared("red", nullptr) || declared("green", nullptr) || declared("blue", nullptr);
    // The token rule concerns text, so binary files always qualify. An ASCII file with irregular
    // blanks still has its number of points and its warnings checked, but not its values.
    const bool tokensAgree = binary || plainTokens(bytes);
    bool axisCompared[3];
    std::vector<std::string> expectedWarnings;
    for (int k = 0; k < 3; ++k) {
        const char* axis = k == 0 ? "x" : k == 1 ? "y" : "z";
        // An axis PCL warned of holds no value from the file on PCL's side, so its number says
        // nothing about ours.
        axisCompared[k] = !warned(axis) && tokensAgree;
        // A warning is expected from our reader when the axis is really absent. If the header
        // declares it and PCL still warned, PCL did not convert its type; our reader is then
        // expected to stay silent, and the value is not compared.
        if (warned(axis) && !declared(axis, nullptr))
            expectedWarnings.push_back(std::string("Failed to find match for field '") + axis + "'.\n");
    }
    // Comes after the three axes because the two lists are compared in order: x, y, z, then rgb.
    if (warned("rgb")) expectedWarnings.push_back("Failed to find match for field 'rgb'.\n");
    if (!binary) expectedWarnings.clear();  // the ASCII reading never had PCL's conversion
    EXPECT_EQ(capture.messages().warnings(), expectedWarnings);
    // A file without colour whose intensity gives the grey (its sample test pins those greys).
    const bool greyFromIntensity = ornapcl::factsOf(ours.cloud)->intensityProperty != -1;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < layer.size(); ++i) {
        const pcl::PointXYZRGB& p = pcl.cloud.points[i];
        const pcl::PointXYZRGB& q = layer.points[i];
        const float pv[3] = {p.x, p.y, p.z}, qv[3] = {q.x, q.y, q.z};
        bool same = true;
        // Compares the bits of the floats, not their values: a NaN equals the same NaN, which ==
        // would deny, and 0.0 differs from -0.0. Axes that cannot be compared count as equal.
        for (int k = 0; k < 3; ++k) same = same && (!axisCompared[k] || std::memcmp(&pv[k], &qv[k], 4) == 0);
        // Colour has three outcomes. Where PCL found it, the channels must agree, in ASCII files
        // just for one-byte triples. Where PCL warned and the file has neither channels nor
        // intensity, the point must be grey 128. In the remaining cases colour is not judged.
        // Alpha is compared in binary files alone.
        if (!warned("rgb") && (uint8Triple || binary) && tokensAgree)
            same = same && q.r == p.r && q.g == p.g && q.b == p.b && (!binary || q.a == p.a);
        else if (warned("rgb") && !anyTriple && !greyFromIntensity)
            same = same && q.r == 128 && q.g == 128 && q.b == 128 && (!binary || q.a == p.a);
        if (!same) ++differing;
    }
    EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(Samples, PclDifferentialFixtures, ::testing::ValuesIn(kPclSamples),
                         [](const auto& tc) { return orna::test::fixtureTestName(tc.param); });

// A sample added to the collections is added to the tables above too.
TEST(PclDifferentialSamples, TheTablesHoldEverySample) {
    // The check runs from the files to the tables; a table entry without a file is not noticed
    // here.
    const auto files = orna::test::plySampleFiles();
    for (const auto& [dir, name] : files) {
        // The array is taken by reference so that std::begin and std::end know its length. The
        // name is captured through an initialiser because C++17 does not let a lambda capture a
        // structured binding directly.
        const auto in = [&name = name](const auto& table) {
            return std::find(std::begin(table), std::end(table), name) != std::end(table);
        };
        EXPECT_TRUE(in(kPclSamples) || in(kSamplesPclRefuses)) << name << " in " << dir;
    }
    // Without a lower bound the test would pass on an empty listing, as the loop would have
    // nothing to check.
    EXPECT_GE(files.size(), 20u);
}

// ---------------------------------------------------------------- damaged and odd files

// Files that once had to be kept from PCL's reader (it aborted, crashed or
// read out of bounds on them), and files it could not read: the decoder reads
// each as its layout says, the complete vertex records and no others.
struct Damaged {
    // One file as bytes, with the number of points that must come out of it.
    const char* name;
    std::string bytes;
    int points;
    // Compared exactly, and just when points is above 0, so rows without points carry a 0 that is
    // never looked at. In a file without an x property the expected 0 is a real one.
    float lastX;  // x of the last point
};
// GoogleTest finds this function by the type of its argument and prints the name. Without it a
// failure would show the struct's raw bytes.
void PrintTo(const Damaged& d, std::ostream* os) { *os << d.name; }

// x, y, z floats, little-endian, the count as written.
PlyBuilder binaryXyz(const std::string& vertices) {
    // The count is passed as text, so a row can declare more vertices than the data holds or than
    // 32 bits can express, such as "5000000000".
    PlyBuilder ply(PlyEncoding::binaryLittleEndian);
    ply.element("vertex", vertices).properties(orna::test::kPlyXyz);
    return ply;
}

// A header written line by line, and data in little-endian.
PlyBuilder bare() { return PlyBuilder(PlyEncoding::binaryLittleEndian, false); }

// Builds the rows of damaged or unusual files. Most rows end in the same little payload, so the
// expected count and last x follow from the size of a record under the header in question.
std::vector<Damaged> damagedFiles() {
    // Encodes floats alone: the builder starts without a header and its end_header line is turned
    // off, so str() returns nothing but the values, four bytes each.
    const auto floats = [](std::initializer_list<double> values) {
        PlyBuilder raw = bare();
        raw.withoutEndHeader();
        for (double v : values) raw.value("float", v);
        return raw.str();
    };
    // These 24 bytes depend on the header for their meaning. With x, y and z they are two points,
    // the last with x = 4; with x alone they are six points, the last with x = 6.
    const std::string twoPoints = floats({1, 2, 3, 4, 5, 6});
    const std::string one = floats({1});
    const char* const le = "format binary_little_endian 1.0";
    // Starts a regular header whose vertex element has no properties yet; the row adds them.
    const auto vertices = [](std::uint64_t count) {
        PlyBuilder ply(PlyEncoding::binaryLittleEndian);
        ply.element("vertex", count);
        return ply;
    };
    // Writes the opening lines by hand on a builder given by value, so the caller can set the line
    // end or turn off end_header before or after this step.
    const auto magicFormatX = [le](PlyBuilder ply) {
        ply.line("ply").line(le).element("vertex", 1).property("float x");
        return ply;
    };
    const std::string faceList = "list uchar int vertex_indices";
    // Some rows worked out: 62 bytes at 12 per record give 5 points with 2 bytes left over. A
    // camera of 65536 by 32768 makes 2147483648 points, one more than a signed 32-bit number
    // holds, and must not affect the two vertices. A list count of -1 in the second vertex leaves
    // just the first. An unknown type leaves no points when it stands among the vertex properties,
    // but does no harm in a later element.
    return {
        {"truncated_payload", binaryXyz("10").data(std::string(62, '\0')).str(), 5, 0.0f},
        {"list_count_beyond_the_file",
         binaryXyz("2").element("face", 1).property(faceList).data(twoPoints).value("uchar", 200).value("int", 1).str(),
         2, 4.0f},
        {"uint32_list_count_beyond_the_file",
         binaryXyz("2")
             .element("face", 1)
             .property("list uint32 int vertex_indices")
             .data(twoPoints)
             .value("uint", 4294967295.0)
             .str(),
         2, 4.0f},
        {"two_billion_vertices_declared", binaryXyz("2000000000").data(twoPoints + twoPoints).str(), 4, 4.0f},
        {"vertex_count_beyond_32_bits", binaryXyz("5000000000").data(twoPoints).str(), 2, 4.0f},
        {"records_without_properties_after",
         binaryXyz("2").element("marker", "18446744073709551615").data(twoPoints).str(), 2, 4.0f},
        {"obj_info_with_a_leading_blank", binaryXyz("2").line(" obj_info num_cols 2").data(twoPoints).str(), 2, 4.0f},
        {"obj_info_grid_smaller_than_the_vertices",
         PlyBuilder(PlyEncoding::binaryLittleEndian)
             .line("obj_info num_cols 1")
             .line("obj_info num_rows 1")
             .element("vertex", 2)
             .properties(orna::test::kPlyXyz)
             .data(twoPoints)
             .str(),
         2, 4.0f},
        {"obj_info_rows_0_after_the_vertices",
         vertices(2).property("uchar intensity").line("obj_info num_rows 0").record(1).record(2).str(), 2, 0.0f},
        {"blue_without_red_then_x",
         vertices(2).property("uchar blue").property("float x").record(1, 1).record(2, 2).str(), 2, 2.0f},
        {"vertex_list_longer_than_in_the_first_vertex",
         vertices(2).property("float x").property("list uchar int idx").record(1, 1, 0).record(2, 3, 0, 1, 2).str(), 2,
         2.0f},
        {"negative_list_count_ends_the_layout",
         vertices(3)
             .property("float x")
             .property("list char int idx")
             .record(1, 0)
             .value("float", 2)
             .value("char", -1)
             .record(3, 0)
             .str(),
         1, 1.0f},
        {"range_grid_index_minus_1",
         binaryXyz("2")
             .element("range_grid", 3)
             .property(faceList)
             .data(twoPoints)
             .recordOf("range_grid", {0})
             .recordOf("range_grid", {1, -1})
             .recordOf("range_grid", {0})
             .str(),
         2, 4.0f},
        {"range_grid_of_a_billion_records",
         binaryXyz("2").element("range_grid", 1000000000).property(faceList).data(twoPoints).value("uchar", 0).str(), 2,
         4.0f},
        {"camera_viewport_of_2_31_points",
         binaryXyz("2")
             .element("camera", 1)
             .property("int viewportx")
             .property("int viewporty")
             .data(twoPoints)
             .recordOf("camera", {65536, 32768})
             .str(),
         2, 4.0f},
        {"camera_before_a_vertex_list",
         PlyBuilder(PlyEncoding::binaryLittleEndian)
             .element("camera", 1)
             .property("int viewportx")
             .property("int viewporty")
             .element("vertex", 2)
             .property("list uint8 int idx")
             .property("float x")
             .recordOf("camera", {1, 1})
             .record(1, 5, 7)
             .record(1, 6, 8)
             .str(),
         2, 8.0f},
        {"list_element_before_the_vertices",
         PlyBuilder(PlyEncoding::binaryLittleEndian)
             .element("face", 2)
             .property(faceList)
             .element("vertex", 1)
             .property("float x")
             .recordOf("face", {3, 0, 1, 2})
             .recordOf("face", {0})
             .record(9)
             .str(),
         1, 9.0f},
        {"two_vertex_elements_the_last_counts",
         vertices(1)
             .property("double x")
             .element("vertex", 2)
             .property("float x")
             .value("double", 5)
             .value("float", 1)
             .value("float", 2)
             .str(),
         2, 2.0f},
        {"version_1_1",
         bare()
             .line("ply")
             .line("format binary_little_endian 1.1")
             .element("vertex", 1)
             .property("float x")
             .data(one)
             .str(),
         1, 1.0f},
        {"no_format_line_binary_comment",
         bare().line("ply").comment(le).element("vertex", 9).property("float x").data(twoPoints).str(), 6, 6.0f},
        {"no_magic_line", bare().line("plx").line(le).element("vertex", 9).property("float x").data(twoPoints).str(), 6,
         6.0f},
        {"crlf_header", magicFormatX(bare().lineEnd("\r\n")).data(one).str(), 1, 1.0f},
        {"text_after_end_header", magicFormatX(bare()).withoutEndHeader().line("end_header here").data(one).str(), 1,
         1.0f},
        {"end_header_at_the_end_of_the_file",
         magicFormatX(bare()).withoutEndHeader().lineEnd("").line("end_header").str(), 0, 0.0f},
        {"no_end_header", magicFormatX(bare()).withoutEndHeader().data(one).str(), 0, 0.0f},
        {"extra_bytes_after_the_elements", vertices(1).property("float x").record(1).data("xy").str(), 1, 1.0f},
        {"unknown_type_in_the_vertices",
         vertices(1).property("half h").property("float x").value("float", 1).value("float", 1).str(), 0, 0.0f},
        {"unknown_type_after_the_vertices",
         vertices(1).property("float x").element("e", 1).property("half h").record(1).str(), 1, 1.0f},
    };
}

class DamagedBinary : public ::testing::TestWithParam<Damaged> {};

// Checks that a file gives its complete records and nothing in place of the missing ones. The
// reader must also call the layer binary where the header is incomplete, as in the rows without a
// format line or without end_header.
TEST_P(DamagedBinary, GivesTheCompleteRecords) {
    const Damaged& d = GetParam();
    const OurRead ours = readBytes(d.bytes, "/scan/layer.ply", false);
    EXPECT_TRUE(ours.layer.binary);
    EXPECT_EQ(ours.layer.pointsRead, d.points);
    ASSERT_EQ(ours.layer.cloud->size(), static_cast<std::size_t>(d.points)) << "no point stands in for missing data";
    // Taking back() of an empty vector is undefined, and several rows expect no points at all.
    if (d.points > 0) {
        EXPECT_EQ(ours.layer.cloud->points.back().x, d.lastX);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedBinary, ::testing::ValuesIn(damagedFiles()), orna::test::caseName);

// Through the exported member: what the object shows of a binary layer.
TEST(BinaryLayer, ThroughTheExportedReader) {
    orna::test::TempDir dir;
    PlyBuilder p(PlyEncoding::binaryLittleEndian);
    // A face element follows the vertices, so the number 3 expected below also shows that the face
    // record is not counted as a point.
    p.element("vertex", 3).properties(orna::test::kPlyXyzRgb);
    p.element("face", 1).property("list uchar int vertex_indices");
    // The extremes checked below come from different records: the smallest x, -4, from the second,
    // and the largest y, 8, and the smallest z, -1, from the third.
    p.record(1.5, -2.0, 3.0, 10, 20, 30).record(-4.0, 0.25, 9.0, 255, 0, 7).record(0.0, 8.0, -1.0, 1, 2, 3);
    p.recordOf("face", {3, 0, 1, 2});
    const std::string path = dir.write("scan.ply", p.str());
    orna::test::Wrapper w;
    const orna::test::Read single = orna::test::readInto(w, path, false);
    EXPECT_EQ(single.result, 3);
    // The expected ending has 44 characters. The length is tested first because the subtraction is
    // unsigned: a shorter output would wrap round and make compare() throw.
    EXPECT_TRUE(single.out.size() >= 44 &&
                single.out.compare(single.out.size() - 44, 44, "\nLinea leida: end_header\nNo puntos leidos: 3") == 0)
        << single.out;
    EXPECT_TRUE(orna::test::Access::esBinario(w));
    EXPECT_EQ(orna::test::Access::npoints(w), 3);
    // The first index is the layer and the second the point, so this is the colour of the second
    // record.
    EXPECT_EQ(orna::test::colour(w, 0, 1), (orna::test::Rgb{255, 0, 7}));
    EXPECT_EQ(orna::test::Access::puntoMin(w).x, -4.0f);
    EXPECT_EQ(orna::test::Access::puntoMax(w).y, 8.0f);
    EXPECT_EQ(orna::test::Access::puntoMin(w).z, -1.0f);
    // Reads the same file again into the same object, now as part of a capture set. The result is
    // found at layer index 1, where the colours are replaced but the coordinates stay those of the
    // file.
    EXPECT_EQ(orna::test::readInto(w, path, true).result, 3);
    EXPECT_EQ(orna::test::colour(w, 1, 0), (orna::test::Rgb{128, 128, 128}))
        << "an untagged layer of a capture set is grey";
    EXPECT_EQ(w.X(1, 1), -4.0f);
}

// ---------------------------------------------------------------- small layouts

// One to three vertex properties named and typed from small sets, lists among
// them: 110 such layouts once aborted PCL-based reading. Each file holds three
// records and is cut at every record end and one byte before it; the points
// are the records complete before the cut, their coordinates those written.
TEST(SmallLayouts, EveryCutGivesItsCompleteRecords) {
    // Nine names times nine kinds give 81 properties, used alone and in pairs: 81 + 81 * 81 = 6642
    // layouts. The smaller sets below give 6 * 4 = 24 properties and 24 * 24 * 24 = 13824 triples.
    // Pairs and triples include repeated names.
    const std::vector<std::string> names2 = {"x", "y", "red", "green", "blue", "alpha", "rgb", "rgba", "Intensity"};
    const std::vector<std::string> kinds2 = {
        "uchar", "short", "int", "uint", "float", "double", "list uchar int", "list uint float", "list ushort uchar"};
    const std::vector<std::string> names3 = {"x", "red", "blue", "alpha", "rgb", "rgba"};
    const std::vector<std::string> kinds3 = {"uchar", "float", "list uchar int", "list uint float"};
    std::vector<std::string> properties2, properties3;
    for (const auto& k : kinds2)
        for (const auto& n : names2) properties2.push_back(k + " " + n);
    for (const auto& k : kinds3)
        for (const auto& n : names3) properties3.push_back(k + " " + n);

    std::vector<Layout> layouts;
    for (const auto& a : properties2) {
        layouts.push_back(vertex({a}));
        // The number of layouts so far picks the byte order, so neighbouring pairs alternate.
        // After the first single property the count is 1, which makes the first pair big-endian
        // and the second little-endian. Single properties are always little-endian.
        for (const auto& b : properties2) layouts.push_back(vertex({a, b}, layouts.size() % 2 == 1));
    }
    for (const auto& a : properties3)
        for (const auto& b : properties3)
            for (const auto& c : properties3) layouts.push_back(vertex({a, b, c}, layouts.size() % 2 == 1));

    std::size_t failures = 0, reads = 0;
    for (const Layout& layout : layouts) {
        // The last argument grows from layout to layout because reads has counted the cuts of the
        // earlier ones.
        const orna::oracle::Generated file = orna::oracle::generate(layout, 3, static_cast<std::uint32_t>(reads));
        // Starts with the whole file and with a cut right where the vertex data begins, which must
        // give no points.
        std::vector<std::size_t> cuts = {file.bytes.size(), file.vertexStart};
        // A cut at a record's end keeps that record, and one byte less loses it. With three
        // records this adds six cuts, so a layout is read eight times.
        for (std::size_t end : file.recordEnds) cuts.push_back(end), cuts.push_back(end - 1);
        int x = -1;
        // Finds the first property named x that is not a list; its index is also the column in
        // file.values. If the name is repeated, the first one counts. When x stays -1, the cuts
        // are judged by the number of points alone.
        for (std::size_t i = 0; i < layout.vertex.size(); ++i)
            if (layout.vertex[i].size() > 2 && layout.vertex[i].rfind(" x") == layout.vertex[i].size() - 2 &&
                layout.vertex[i].rfind("list", 0) != 0 && x == -1)
                x = static_cast<int>(i);
        for (std::size_t cut : cuts) {
            ++reads;
            // Counts the records that end at or before the cut. If records ended at 101, 102 and
            // 103, a cut at 102 would give 2 and a cut at 101 would give 1.
            const std::size_t complete = static_cast<std::size_t>(std::count_if(
                file.recordEnds.begin(), file.recordEnds.end(), [cut](std::size_t e) { return e <= cut; }));
            const OurRead ours = readBytes(file.bytes.substr(0, cut), "/scan/layer.ply", false);
            bool right = ours.layer.pointsRead == static_cast<int>(complete) && ours.layer.cloud->size() == complete;
            // The written value is converted to float before the comparison, since that is all a
            // point can hold; a large int or a double is rounded in the same way on both sides.
            // The loop stops at the first wrong point.
            for (std::size_t i = 0; right && x != -1 && i < complete; ++i)
                right =
                    ours.layer.cloud->points[i].x == static_cast<float>(file.values[i][static_cast<std::size_t>(x)]);
            // The counter rises for a wrong reading alone, and just the first five are described,
            // so one general mistake does not flood the log. The total is checked after the loops.
            if (!right && ++failures <= 5)
                ADD_FAILURE() << orna::oracle::headerText(layout) << "cut at " << cut << " of " << file.bytes.size()
                              << ": " << ours.layer.pointsRead << " points, expected " << complete;
        }
    }
    EXPECT_EQ(failures, 0u);
    // Guards the loops themselves: 6642 + 13824 = 20466 layouts with eight cuts each make 163728
    // readings. If a set of names or kinds were emptied by mistake, the test would otherwise pass
    // with little or nothing read.
    EXPECT_GT(reads, 100000u);
}

// Lists anywhere in the record are skipped, whatever comes after them (PCL reads
// the fields after a vertex list from inside the list).
TEST(VertexLists, FieldsAfterListsKeepTheirValues) {
    // Puts lists before, between and after the scalar fields and gives them different count and
    // item types. A wrong list size would therefore shift the fields that follow it. The layout is
    // big-endian, so counts and values both need their bytes swapped on a little-endian machine.
    Layout layout = vertex({"list uchar int a", "float x", "list uint float b", "uchar red", "list ushort uchar c",
                            "uchar green", "short y", "uchar blue", "double z", "list uchar double d"},
                           true);
    layout.listLength = 2;
    const orna::oracle::Generated file = orna::oracle::generate(layout, 5, 3);
    const OurRead ours = readBytes(file.bytes, "/scan/layer.ply", false);
    ASSERT_EQ(ours.layer.pointsRead, 5);
    for (std::size_t i = 0; i < 5; ++i) {
        // The columns follow the order of the properties, lists included: x is 1, red 3, green 5,
        // y 6, blue 7 and z 8, while 0, 2, 4 and 9 are the lists.
        const std::vector<double>& v = file.values[i];
        const pcl::PointXYZRGB& p = ours.layer.cloud->points[i];
        EXPECT_EQ(p.x, static_cast<float>(v[1]));
        EXPECT_EQ(p.y, static_cast<float>(v[6]));
        EXPECT_EQ(p.z, static_cast<float>(v[8]));
        EXPECT_EQ(p.r, v[3]);
        EXPECT_EQ(p.g, v[5]);
        EXPECT_EQ(p.b, v[7]);
        EXPECT_EQ(p.a, 0) << "a uchar triple leaves the alpha byte as PCL packs it";
    }
}

TEST(SmallLayouts, ListNamedRgbThenAlphaIsOneRecord) {
    // The file that aborted the PCL-based reader: a list count of 0, then an alpha of 7.
    PlyBuilder ply(PlyEncoding::binaryLittleEndian);
    // The record is two bytes long: a count of 0, which brings no items, and the alpha byte 7. It
    // must come out as one point.
    ply.element("vertex", 1).property("list uchar int rgb").property("uchar alpha").record(0, 7);
    const std::string bytes = ply.str();
    const OurRead ours = readBytes(bytes, "/scan/layer.ply", false);
    EXPECT_EQ(ours.layer.pointsRead, 1);
    ASSERT_EQ(ours.layer.cloud->size(), 1u);
    // The file declares no x, so the coordinate has to be 0.
    EXPECT_EQ(ours.layer.cloud->points[0].x, 0.0f);
}

}  // namespace

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pcl/PCLPointCloud2.h>
#include <pcl/io/ply_io.h>

#include "loading/ply_binary_check.h"
#include "test_support.h"

namespace {

using ornapcl::PlyRefusal;
using ornatest::Access;
using ornatest::Wrapper;
using ornatest::Read;
using ornatest::readInto;
using ornatest::Rgb;
using ornatest::colour;

// A binary PLY file: the magic and format lines, the header lines given, and
// a payload written in the file's byte order.
class Ply {
public:
    explicit Ply(bool bigEndian = false) : big_(bigEndian) {}
    Ply& h(const std::string& line) {
        header_ += line + "\n";
        return *this;
    }
    template <typename T>
    Ply& put(T value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof bytes);
        if (big_) std::reverse(bytes, bytes + sizeof bytes);
        payload_.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
        return *this;
    }
    Ply& f(float v) { return put(v); }
    Ply& xyz(float x, float y, float z) { return f(x).f(y).f(z); }
    Ply& u8(unsigned v) { return put(static_cast<std::uint8_t>(v)); }
    Ply& i32(std::int32_t v) { return put(v); }
    Ply& raw(const std::string& bytes) {
        payload_ += bytes;
        return *this;
    }
    const std::string& payload() const { return payload_; }
    std::string str() const {
        return std::string("ply\nformat binary_") + (big_ ? "big" : "little") + "_endian 1.0\n" + header_ + "end_header\n" + payload_;
    }

private:
    bool big_;
    std::string header_;
    std::string payload_;
};

const char* const kXyz[] = {"property float x", "property float y", "property float z"};

Ply xyzHeader(int vertices, bool bigEndian = false) {
    Ply p(bigEndian);
    p.h("element vertex " + std::to_string(vertices));
    for (const char* line : kXyz) p.h(line);
    return p;
}



bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

ornapcl::PlyBinaryVerdict check(const std::string& bytes) {
    std::istringstream in(bytes);
    return ornapcl::checkBinaryPly(in);
}

class PlyBinary : public ::testing::Test {
protected:
    ornatest::TempDir dir_;
    Wrapper w_;
};

TEST_F(PlyBinary, ReadsVerticesAndColoursThroughPcl) {
    Ply p = xyzHeader(3);
    p.h("property uchar red").h("property uchar green").h("property uchar blue");
    p.h("element face 1").h("property list uchar int vertex_indices");
    p.xyz(1.5f, -2.0f, 3.0f).u8(10).u8(20).u8(30);
    p.xyz(-4.0f, 0.25f, 9.0f).u8(255).u8(0).u8(7);
    p.xyz(0.0f, 8.0f, -1.0f).u8(1).u8(2).u8(3);
    p.u8(3).i32(0).i32(1).i32(2);
    const std::string path = dir_.write("scan.ply", p.str());

    const Read single = readInto(w_, path, false);
    EXPECT_EQ(single.result, 3);
    EXPECT_TRUE(endsWith(single.out, "\nLinea leida: end_header\nNo puntos leidos: 3")) << single.out;
    EXPECT_TRUE(Access::esBinario(w_));
    EXPECT_EQ(Access::npoints(w_), 3);
    ASSERT_EQ(Access::nubes(w_)[0]->size(), 3u);
    EXPECT_EQ(w_.X(0, 0), 1.5f);
    EXPECT_EQ(w_.Y(0, 1), 0.25f);
    EXPECT_EQ(w_.Z(0, 2), -1.0f);
    EXPECT_EQ(colour(w_, 0, 0), (Rgb{10, 20, 30}));
    EXPECT_EQ(colour(w_, 0, 1), (Rgb{255, 0, 7}));
    EXPECT_EQ(Access::puntoMin(w_).x, -4.0f);
    EXPECT_EQ(Access::puntoMax(w_).y, 8.0f);

    EXPECT_EQ(readInto(w_, path, true).result, 3);
    EXPECT_EQ(colour(w_, 1, 0), (Rgb{128, 128, 128})) << "an untagged layer of a capture set is grey";
    EXPECT_EQ(colour(w_, 1, 2), (Rgb{128, 128, 128}));
    EXPECT_EQ(w_.X(1, 1), -4.0f);
}

TEST_F(PlyBinary, IntensityWithoutColourStaysBlack) {
    Ply p = xyzHeader(2);
    p.h("property float Intensity");
    p.xyz(1, 2, 3).f(0.5f).xyz(4, 5, 6).f(1.0f);
    const std::string path = dir_.write("i.ply", p.str());
    EXPECT_EQ(readInto(w_, path, false).result, 2);
    EXPECT_EQ(colour(w_, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(colour(w_, 0, 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(w_.Z(0, 1), 6.0f);
}

// PCL's conversion keeps only float coordinates; every other numeric type is read too.
TEST_F(PlyBinary, CoordinatesOfEveryNumericTypeBecomeFloats) {
    struct Case {
        const char* type;
        bool bigEndian;
        double values[3];
    };
    const Case cases[] = {
        {"double", false, {1.25, -2.5, 1234567.875}}, {"float64", true, {-0.125, 3.0, 1e-3}},
        {"float", true, {0.0106f, 0.00095f, -0.0243f}}, {"int", false, {-7, 100000, 3}},
        {"uint32", true, {4000000000.0, 0, 12}},          {"short", false, {-300, 2, 32767}},
        {"ushort", true, {65535, 1, 0}},                  {"char", false, {-128, 5, 127}},
        {"uint8", false, {255, 0, 9}},
    };
    int layer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.bigEndian ? " big-endian" : " little-endian"));
        Ply p(c.bigEndian);
        p.h("element vertex 2");
        for (const char* axis : {"x", "y", "z"}) p.h(std::string("property ") + c.type + " " + axis);
        p.h("property uchar red").h("property uchar green").h("property uchar blue");
        for (int point = 0; point < 2; ++point) {
            for (double v : c.values) {
                const double value = point == 0 ? v : 0.0;
                const std::string t = c.type;
                if (t == "double" || t == "float64") p.put(value);
                else if (t == "float") p.put(static_cast<float>(value));
                else if (t == "int") p.put(static_cast<std::int32_t>(value));
                else if (t == "uint32") p.put(static_cast<std::uint32_t>(value));
                else if (t == "short") p.put(static_cast<std::int16_t>(value));
                else if (t == "ushort") p.put(static_cast<std::uint16_t>(value));
                else if (t == "char") p.put(static_cast<std::int8_t>(value));
                else p.put(static_cast<std::uint8_t>(value));
            }
            p.u8(40).u8(50).u8(60);
        }
        const std::string path = dir_.write("c" + std::to_string(layer) + ".ply", p.str());
        ASSERT_EQ(readInto(w_, path, false).result, 2);
        EXPECT_EQ(w_.X(layer, 0), static_cast<float>(c.values[0]));
        EXPECT_EQ(w_.Y(layer, 0), static_cast<float>(c.values[1]));
        EXPECT_EQ(w_.Z(layer, 0), static_cast<float>(c.values[2]));
        EXPECT_EQ(w_.X(layer, 1), 0.0f);
        EXPECT_EQ(colour(w_, layer, 1), (Rgb{40, 50, 60})) << "the colour after the coordinates stays in place";
        ++layer;
    }
}

TEST_F(PlyBinary, ColourOfEveryPackingPclMakes) {
    struct Case {
        const char* name;
        std::vector<std::string> properties;
        std::string bytes;  // after x, y, z
    };
    const Case cases[] = {
        {"red green blue", {"property uchar red", "property uchar green", "property uchar blue"}, "\x0b\x16\x21"},
        {"with alpha", {"property uchar red", "property uchar green", "property uchar blue", "property uchar alpha"},
         "\x0b\x16\x21\x80"},
        {"diffuse", {"property uchar diffuse_red", "property uchar diffuse_green", "property uchar diffuse_blue"},
         "\x0b\x16\x21"},
        // Without a "blue" line the reader paints the layer grey; the comment keeps the colours.
        {"packed uint", {"comment rgb packs red, green and blue", "property uint rgb"}, std::string("\x21\x16\x0b\x00", 4)},
    };
    int layer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ply p = xyzHeader(1);
        for (const std::string& line : c.properties) p.h(line);
        p.xyz(1, 2, 3).raw(c.bytes);
        const std::string path = dir_.write("k" + std::to_string(layer) + ".ply", p.str());
        ASSERT_EQ(readInto(w_, path, false).result, 1);
        EXPECT_EQ(colour(w_, layer, 0), (Rgb{11, 22, 33}));
        EXPECT_EQ(w_.Z(layer, 0), 3.0f);
        ++layer;
    }
}

// Files PCL must not be handed, one per way it fails on them, and files it cannot
// read: each ends as the declared default points, as many as the payload holds.
struct Refused {
    const char* name;
    std::string bytes;
    PlyRefusal refusal;
    int points;
};

std::vector<Refused> refusedFiles() {
    const std::string twoPoints = Ply().xyz(1, 2, 3).xyz(4, 5, 6).payload();
    std::vector<Refused> files;
    files.push_back({"truncated payload", xyzHeader(10).raw(std::string(62, '\1')).str(), PlyRefusal::kTruncated, 5});
    files.push_back({"list count beyond the file",
                     xyzHeader(2).h("element face 1").h("property list uchar int vertex_indices").raw(twoPoints).u8(200).i32(1).str(),
                     PlyRefusal::kTruncated, 2});
    files.push_back({"uint32 list count beyond the file",
                     xyzHeader(2).h("element face 1").h("property list uint32 int vertex_indices").raw(twoPoints).put(std::uint32_t{0xFFFFFFFF}).str(),
                     PlyRefusal::kTruncated, 2});
    files.push_back({"two billion vertices declared", xyzHeader(2000000000).raw(twoPoints).raw(twoPoints).str(),
                     PlyRefusal::kTruncated, 4});
    files.push_back({"vertex count beyond 32 bits",
                     Ply().h("element vertex 5000000000").h(kXyz[0]).h(kXyz[1]).h(kXyz[2]).raw(twoPoints).str(),
                     PlyRefusal::kRecordCount, 2});
    files.push_back({"2^64-1 records without properties", xyzHeader(2).h("element marker 18446744073709551615").raw(twoPoints).str(),
                     PlyRefusal::kRecordCount, 2});
    files.push_back({"obj_info line with a leading blank", xyzHeader(2).h(" obj_info num_cols 2").raw(twoPoints).str(),
                     PlyRefusal::kObjInfoLine, 2});
    files.push_back({"obj_info grid smaller than the vertices",
                     Ply().h("obj_info num_cols 1").h("obj_info num_rows 1").h("element vertex 2").h(kXyz[0]).h(kXyz[1]).h(kXyz[2]).raw(twoPoints).str(),
                     PlyRefusal::kVertexLayout, 2});
    files.push_back({"obj_info grid of 10^10 points",
                     Ply().h("obj_info num_cols 100000").h("obj_info num_rows 100000").h("element vertex 2").h(kXyz[0]).h(kXyz[1]).h(kXyz[2]).raw(twoPoints).str(),
                     PlyRefusal::kMemory, 2});
    files.push_back({"obj_info rows set to 0 after the vertex element",
                     Ply().h("element vertex 2").h("property uchar intensity").h("obj_info num_rows 0").u8(1).u8(2).str(),
                     PlyRefusal::kVertexLayout, 2});
    files.push_back({"blue without red shifts the next property",
                     Ply().h("element vertex 2").h("property uchar blue").h("property float x").u8(1).f(1).u8(2).f(2).str(),
                     PlyRefusal::kVertexLayout, 2});
    files.push_back({"vertex list longer than in the first vertex",
                     Ply().h("element vertex 2").h("property float x").h("property list uchar int idx").f(1).u8(1).i32(0).f(2).u8(3).i32(0).i32(1).i32(2).str(),
                     PlyRefusal::kVertexLayout, 2});
    files.push_back({"range_grid index -1",
                     xyzHeader(2).h("element range_grid 3").h("property list uchar int vertex_indices").raw(twoPoints).u8(0).u8(1).i32(-1).u8(0).str(),
                     PlyRefusal::kRangeGrid, 2});
    files.push_back({"range_grid index past the vertices",
                     xyzHeader(2).h("element range_grid 3").h("property list uchar int vertex_indices").raw(twoPoints).u8(1).i32(0).u8(1).i32(2).u8(0).str(),
                     PlyRefusal::kRangeGrid, 2});
    files.push_back({"range_grid of a billion records",
                     xyzHeader(2).h("element range_grid 1000000000").h("property list uchar int vertex_indices").raw(twoPoints).u8(0).str(),
                     PlyRefusal::kTruncated, 2});
    files.push_back({"camera viewport of 2^31 points",
                     xyzHeader(2).h("element camera 1").h("property int viewportx").h("property int viewporty").raw(twoPoints).i32(65536).i32(32768).str(),
                     PlyRefusal::kMemory, 2});
    files.push_back({"camera viewport beyond the data",
                     xyzHeader(2).h("element camera 1").h("property int viewportx").h("property int viewporty").raw(twoPoints).i32(2).i32(2).str(),
                     PlyRefusal::kGridMismatch, 2});
    files.push_back({"camera viewport shrinking the buffer of a vertex list",
                     Ply().h("element camera 1").h("property int viewportx").h("property int viewporty").h("element vertex 2").h("property list uint8 int idx")
                         .i32(1).i32(1).u8(1).i32(5).u8(1).i32(6).str(),
                     PlyRefusal::kVertexLayout, 2});
    files.push_back({"format ascii for PCL", "ply\ncomment format binary_little_endian\nformat ascii 1.0\nelement vertex 2\nproperty float x\nend_header\n0\n1\n",
                     PlyRefusal::kNotBinary, 2});
    files.push_back({"no format line", "ply\ncomment format binary_little_endian 1.0\nelement vertex 9\nproperty float x\nend_header\n" + twoPoints,
                     PlyRefusal::kHeaderSyntax, 9});
    files.push_back({"not PLY", "plx\nformat binary_little_endian 1.0\nelement vertex 9\nproperty float x\nend_header\n" + twoPoints,
                     PlyRefusal::kNotPly, 9});
    return files;
}

TEST_F(PlyBinary, RefusedFilesHoldBoundedDefaultPoints) {
    int layer = 0;
    for (const Refused& file : refusedFiles()) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(ornapcl::refusalName(check(file.bytes).refusal), std::string(ornapcl::refusalName(file.refusal)));
        const std::string path = dir_.write("r" + std::to_string(layer) + ".ply", file.bytes);
        const Read r = readInto(w_, path, false);
        EXPECT_EQ(r.result, file.points);
        EXPECT_TRUE(Access::esBinario(w_));
        ASSERT_EQ(Access::nubes(w_)[static_cast<std::size_t>(layer)]->size(), static_cast<std::size_t>(file.points));
        for (int i = 0; i < file.points; ++i) {
            EXPECT_EQ(w_.X(layer, i), 0.0f);
            EXPECT_EQ(w_.Z(layer, i), 0.0f);
        }
        ++layer;
    }
}

// What PCL does with these files when it is handed them anyway.
TEST(PlyBinaryHazard, PclAbortsOrCrashesOnFilesTheCheckerRefuses) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ornatest::TempDir dir;
    int n = 0;
    for (const Refused& file : refusedFiles()) {
        const std::string name = file.name;
        if (name != "obj_info line with a leading blank" && name != "obj_info grid smaller than the vertices" &&
            name != "blue without red shifts the next property" && name != "vertex list longer than in the first vertex" &&
            name != "range_grid index -1")
            continue;
        SCOPED_TRACE(name);
        const std::string path = dir.write("h" + std::to_string(n++) + ".ply", file.bytes);
        EXPECT_DEATH(
            {
                pcl::PLYReader reader;
                pcl::PCLPointCloud2 blob;
                Eigen::Vector4f origin;
                Eigen::Quaternionf orientation;
                int version = 0;
                reader.read(path, blob, origin, orientation, version, 0);
            },
            "");
    }
    EXPECT_EQ(n, 5);
}

// The header as PCL's parser reads it: what it rejects is refused, what it takes is walked.
TEST(PlyBinaryCheck, HeaderGrammarAsPclReadsIt) {
    struct Case {
        const char* name;
        std::string header;  // lines after the magic line, up to end_header
        PlyRefusal refusal;
    };
    const std::string fmt = "format binary_little_endian 1.0\n";
    const std::string vertex = "element vertex 1\nproperty float x\n";
    const Case cases[] = {
        {"plain", fmt + vertex, PlyRefusal::kNone},
        {"sized type name", fmt + "element vertex 1\nproperty float32 x\n", PlyRefusal::kNone},
        {"blanks around words", "  format\tbinary_little_endian   1.0  \n element  vertex \t1 \n  property   float   x\n", PlyRefusal::kNone},
        {"text after a property name", fmt + "element vertex 1\nproperty float x is the abscissa\n", PlyRefusal::kNone},
        {"plus sign on a count", fmt + "element vertex +1\nproperty float x\n", PlyRefusal::kNone},
        {"unknown keyword and blank line", fmt + "Created by hand\n\n" + vertex, PlyRefusal::kNone},
        {"element before the format line", vertex + fmt, PlyRefusal::kNone},
        {"obj_info without a value", fmt + "obj_info num_cols\n" + vertex, PlyRefusal::kNone},
        {"obj_info grid of the vertex count", fmt + "obj_info\tnum_cols 1\nobj_info num_rows\t1\n" + vertex, PlyRefusal::kNone},
        {"int32 list count", fmt + vertex + "element face 0\nproperty list int int vertex_indices\n", PlyRefusal::kNone},
        {"version 1.1", "format binary_little_endian 1.1\n" + vertex, PlyRefusal::kHeaderSyntax},
        {"text after the version", "format binary_little_endian 1.0 x\n" + vertex, PlyRefusal::kHeaderSyntax},
        {"two format lines", fmt + fmt + vertex, PlyRefusal::kHeaderSyntax},
        {"unknown format", "format binary 1.0\n" + vertex, PlyRefusal::kHeaderSyntax},
        {"letters after a count", fmt + "element vertex 1x\nproperty float x\n", PlyRefusal::kHeaderSyntax},
        {"count overflowing 64 bits", fmt + "element vertex 18446744073709551616\nproperty float x\n", PlyRefusal::kHeaderSyntax},
        {"missing count", fmt + "element vertex\nproperty float x\n", PlyRefusal::kHeaderSyntax},
        {"negative count wraps", fmt + "element vertex -1\nproperty float x\n", PlyRefusal::kRecordCount},
        {"duplicate element", fmt + vertex + "element vertex 0\n", PlyRefusal::kHeaderSyntax},
        {"property before any element", fmt + "property float x\n" + vertex, PlyRefusal::kHeaderSyntax},
        {"property without a name", fmt + "element vertex 1\nproperty float\n", PlyRefusal::kHeaderSyntax},
        {"unknown type", fmt + "element vertex 1\nproperty half x\n", PlyRefusal::kHeaderSyntax},
        {"duplicate property", fmt + vertex + "property float x\n", PlyRefusal::kHeaderSyntax},
        {"short list", fmt + vertex + "element face 1\nproperty list uchar vertex_indices\n", PlyRefusal::kHeaderSyntax},
        {"signed list count type", fmt + vertex + "element face 1\nproperty list short int vertex_indices\n", PlyRefusal::kHeaderSyntax},
        {"no format line", vertex, PlyRefusal::kHeaderSyntax},
        {"obj_info after a tab", fmt + "\tobj_info num_cols 1\n" + vertex, PlyRefusal::kObjInfoLine},
        {"long header line", fmt + "comment " + std::string(2u << 20, 'c') + "\n" + vertex, PlyRefusal::kLongHeaderLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "ply\n" + c.header + "end_header\n" + std::string("\0\0\x80\x3f", 4);
        EXPECT_STREQ(ornapcl::refusalName(check(text).refusal), ornapcl::refusalName(c.refusal));
    }
}

TEST(PlyBinaryCheck, WhereThePayloadStarts) {
    const std::string one("\0\0\x80\x3f", 4);
    struct Case {
        const char* name;
        std::string text;
        PlyRefusal refusal;
        std::uint64_t payload;
    };
    const Case cases[] = {
        {"LF", "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\nend_header\n" + one, PlyRefusal::kNone, 4},
        {"CR LF", "ply\r\nformat binary_little_endian 1.0\r\nelement vertex 1\r\nproperty float x\r\nend_header\r\n" + one,
         PlyRefusal::kNone, 4},
        {"text after end_header", "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\nend_header here\n" + one,
         PlyRefusal::kNone, 4},
        {"end_header at the end of the file", "ply\nformat binary_little_endian 1.0\nelement vertex 0\nend_header", PlyRefusal::kNoEndHeader, 0},
        {"no end_header", "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\n" + one, PlyRefusal::kNoEndHeader, 0},
        {"extra bytes after the elements", "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\nend_header\n" + one + "xy",
         PlyRefusal::kNone, 6},
        {"refused header, payload after the end_header line", "ply\nformat binary_little_endian 2.0\nend_header\n" + one + one,
         PlyRefusal::kHeaderSyntax, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ornapcl::PlyBinaryVerdict v = check(c.text);
        EXPECT_STREQ(ornapcl::refusalName(v.refusal), ornapcl::refusalName(c.refusal));
        EXPECT_EQ(v.payloadBytes, c.payload);
    }
}

}  // namespace

// Broken, cut-off and hostile inputs: each row says what the library must do.
// Nothing crashes or hangs, memory stays in proportion to the file, the
// messages say what happened, and no file of the user's is lost.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "ply_builder.h"
#include "test_support.h"

namespace {

using orna::test::Access;
using orna::test::Wrapper;

using orna::test::PlyBuilder;
using orna::test::PlyEncoding;

// Three vertices of x, y, z and colour declared; `lines` are the data.
std::string colourLayer(const std::string& lines) {
    // The count stays 3 however many lines are given, so a single line of data leaves a layer that
    // may hold 3 points of which 1 was read.
    return PlyBuilder().element("vertex", 3).properties(orna::test::kPlyXyzRgb).data(lines).str();
}

// x, y, z floats, little-endian, the count as written.
PlyBuilder binaryXyz(const std::string& count) {
    // The count is text, so that a row can declare a number no 32-bit integer holds. The builder
    // is returned unfinished, for the caller to append whole records of 12 bytes or stray bytes.
    PlyBuilder ply(PlyEncoding::binaryLittleEndian);
    ply.element("vertex", count).properties(orna::test::kPlyXyz);
    return ply;
}

// In each row `points` is at most `maxLayerSize`, and the layer's size must lie between the two.
// `make` runs inside the test, so the files are created in that test's own directory and not when
// the table is built.
struct BadPly {
    const char* name;
    // Makes the input in the directory and returns the path to read.
    std::function<std::string(orna::test::TempDir&)> make;
    int points;                // the result
    std::size_t maxLayerSize;  // the layer never holds more
    const char* printed;       // a piece of what the reader prints
};
// GoogleTest finds this by argument lookup and prints the row's name in place of the struct's raw
// bytes.
void PrintTo(const BadPly& c, std::ostream* os) { *os << c.name; }

std::string unreadableFile(orna::test::TempDir& dir) {
    const std::string path = dir.write("locked.ply", colourLayer("1 2 3 4 5 6\n"));
    // Mode 0 stops an ordinary user's open, but not root's, hence the two ways to an unreadable
    // file.
    if (::geteuid() != 0) {
        ::chmod(path.c_str(), 0);
        return path;
    }
    // Root reads every mode; this regular file fails at the first read instead.
    return "/proc/self/mem";
}

const std::vector<BadPly> kBadPly = {
    // Cut off: the complete records only (12 bytes, one vertex).
    {"truncated_binary",
     [](orna::test::TempDir& d) {
         // 1000 vertices declared would be 12000 bytes, but 12 are present: the layer may hold 1
         // point, so its size has to follow the bytes there are and not the header.
         return d.write("t.ply", binaryXyz("1000").record({1, 2, 3}).str());
     },
     1, 1, "\nLinea leida: end_header\nNo puntos leidos: 1"},
    {"binary_count_beyond_32_bits",
     [](orna::test::TempDir& d) {
         // 99999999999 is above 4294967295, the largest 32-bit count; the result must again come
         // from the 12 bytes present.
         return d.write("t.ply", binaryXyz("99999999999").record({1, 2, 3}).str());
     },
     1, 1, "\nLinea leida: end_header\nNo puntos leidos: 1"},
    {"no_end_header",
     [](orna::test::TempDir& d) {
         // Without end_header the data line is taken for one more header line, as the last "Linea
         // leida" shows. Nothing is left to read as a vertex, though the declared 3 may still size
         // the layer.
         PlyBuilder ply(PlyEncoding::ascii, false);
         ply.line("ply").element("vertex", 3).property("float z").withoutEndHeader().data("1 2 3\n");
         return d.write("t.ply", ply.str());
     },
     0, 3, "\nLinea leida: 1 2 3\nNo puntos leidos: 0"},
    {"huge_ascii_count",
     [](orna::test::TempDir& d) {
         // Two billion points declared and one line given: the layer may grow to 1 + 2^20 =
         // 1048577 points at most, far from what the header asks for.
         PlyBuilder ply(PlyEncoding::ascii, false);
         return d.write("t.ply", ply.element("vertex", 2000000000).data("1 2 3\n").str());
     },
     1, 1 + (1u << 20), ""},
    {"negative_count",
     [](orna::test::TempDir& d) {
         // The count is passed as text to keep its sign. No vertex is read although a line of data
         // follows, and the layer stays empty.
         PlyBuilder ply(PlyEncoding::ascii, false);
         return d.write("t.ply", ply.element("vertex", "-3").data("1 2 3\n").str());
     },
     0, 0, ""},
    {"overlong_line",
     [](orna::test::TempDir& d) {
         // 8 << 20 is 8388608 digits on one line after its six values. The line must count as one
         // vertex and the next line as the second: a reader that cut it at a buffer's end would
         // count more than 2.
         return d.write("t.ply", colourLayer("1 2 3 4 5 6 " + std::string(8 << 20, '7') + "\n4 5 6\n"));
     },
     2, 3, "No puntos leidos: 2"},
    {"nul_bytes",
     [](orna::test::TempDir& d) {
         // The lengths 3 and 7 are given because a string built from a bare literal would end at
         // the first NUL. The transcript shows the comment only up to its NUL, and the data line
         // still counts as one vertex.
         PlyBuilder ply(PlyEncoding::ascii, false);
         ply.line("ply").comment(std::string("a\0b", 3)).line("format ascii 1.0").element("vertex", 3);
         ply.properties(orna::test::kPlyXyzRgb).data(std::string("1\0 2 3\n", 7));
         return d.write("t.ply", ply.str());
     },
     1, 3, "\nLinea leida: comment a\nComentario encontrado:  comment a"},
    {"crlf_line_ends",
     [](orna::test::TempDir& d) {
         // The "\r" stays on the header lines as printed, and the keywords must be recognised all
         // the same. The two data lines hold six and three numbers, and each is one vertex.
         PlyBuilder ply(PlyEncoding::ascii, false);
         ply.lineEnd("\r\n").line("ply").element("vertex", 2).property("float z").property("uchar blue");
         return d.write("t.ply", ply.data("1 2 3 4 5 6\r\n7 8 9\r\n").str());
     },
     2, 2, "\nLinea leida: end_header\r\nNo puntos leidos: 2"},
    {"nan_and_infinite_coordinates",
     [](orna::test::TempDir& d) {
         // 1e999 is beyond the range of a double. Only the counts are checked: a line is a vertex
         // whatever its numbers turn out to be.
         return d.write("t.ply", colourLayer("nan inf -inf 1 1 1\n1e999 -nan 0 2 2 2\n0 0 0 3 3 3\n"));
     },
     3, 3, ""},
    {"non_numeric_tokens",
     [](orna::test::TempDir& d) {
         // Three lines with hardly a number in them are still three vertices.
         return d.write("t.ply", colourLayer("x y z r g b\n-- ++ .. e5 0x 1e\n\xff\xfe 7 8 9 a b\n"));
     },
     3, 3, ""},
    {"empty_file", [](orna::test::TempDir& d) { return d.write("t.ply", ""); }, 0, 0, "\nNo puntos leidos: 0"},
    {"directory", [](orna::test::TempDir& d) { return d.path(); }, 0, 0, "\nNo puntos leidos: 0"},
    {"fifo",
     [](orna::test::TempDir& d) {
         // Opening a FIFO for reading normally blocks until a writer comes, and none ever does
         // here, so a reader that simply opened the path would hang the test.
         const std::string path = d.path() + "/pipe.ply";
         ::mkfifo(path.c_str(), 0600);
         return path;
     },
     0, 0, "\nNo puntos leidos: 0"},
    {"unreadable_file", unreadableFile, 0, 0, "\nNo puntos leidos: 0"},
    {"dangling_link",
     [](orna::test::TempDir& d) {
         // The link itself exists but its target does not, so a check of the name alone would find
         // a file.
         const std::string path = d.path() + "/link.ply";
         ::symlink("gone.ply", path.c_str());
         return path;
     },
     0, 0, "\nNo puntos leidos: 0"},
    {"name_outside_ascii",
     [](orna::test::TempDir& d) { return d.write("s\xc3\xa7\xff.ply", colourLayer("1 2 3 4 5 6\n")); }, 1, 3,
     "No puntos leidos: 1"},
};

class BadPlyInput : public ::testing::TestWithParam<BadPly> {};

TEST_P(BadPlyInput, IsReadAsTheRowSays) {
    const BadPly& c = GetParam();
    orna::test::TempDir dir;
    const std::string path = c.make(dir);
    Wrapper w;
    // No row expects -1, so a call that never set the result cannot pass for an empty file's 0.
    int points = -1;
    const std::string out = orna::test::captureStdout([&] { points = w.leerFicheroPLY_PCL(path.c_str(), false); });
    EXPECT_EQ(points, c.points);
    // ASSERT, because the lines below index layer 0.
    ASSERT_EQ(w.nmodos(), 1u) << "one layer per call, whatever the file";
    EXPECT_LE(Access::nubes(w)[0]->size(), c.maxLayerSize);
    // The layer may be larger than the number read, as when 3 vertices are declared and 1 is
    // given, but never smaller.
    EXPECT_GE(Access::nubes(w)[0]->size(), static_cast<std::size_t>(c.points));
    EXPECT_NE(out.find(c.printed), std::string::npos) << out.substr(0, 400);
    EXPECT_NE(out.find("\nNo puntos leidos: " + std::to_string(c.points)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Rows, BadPlyInput, ::testing::ValuesIn(kBadPly), orna::test::caseName);

TEST(BadInput, CrlfDataKeepsItsNumbers) {
    orna::test::TempDir dir;
    PlyBuilder ply(PlyEncoding::ascii, false);
    ply.lineEnd("\r\n").element("vertex", 1).properties(orna::test::kPlyXyzRgb).record({1.5, 2, 3, 4, 5, 6});
    const std::string path = dir.write("c.ply", ply.str());
    Wrapper w;
    orna::test::captureStdout([&] { w.leerFicheroPLY_PCL(path.c_str(), false); });
    // The arguments are the layer and then the point. Blue is the last number of the record, the
    // one next to the "\r".
    EXPECT_EQ(w.X(0, 0), 1.5f);
    EXPECT_EQ(w.Z(0, 0), 3.0f);
    EXPECT_EQ(w.R(0, 0), 4);
    EXPECT_EQ(w.B(0, 0), 6);
}

TEST(BadInput, ConversionIntoAnUnwritablePlaceLosesNothing) {
    orna::test::TempDir dir;
    // The output's directory is a regular file: nothing can be created there.
    const std::string blocker = dir.write("file.txt", "mine");
    // A path below a regular file cannot exist, so neither the scan nor its output can; the
    // message names the output.
    const std::string input = blocker + "/scan.ptx";
    const std::string out = orna::test::captureStdout([&] { Wrapper::ptx2ply(input.c_str(), true); });
    EXPECT_NE(out.find("\nERROR no se puede crear el fichero de salida (" + input + ".ply)"), std::string::npos);
    EXPECT_EQ(orna::test::readFile(blocker), "mine");

    // An existing output that is a directory is not replaced, and the scan stays.
    const std::string scan = dir.write("d.ptx", "1\n1\n0\n0\n0\n0\n0\n0\n0\n0\n1 2 3 0.5");
    // Here the directory takes new files and only the final name is occupied, hence a different
    // message from the one above. keep.txt shows that the occupying directory was not emptied
    // either.
    std::filesystem::create_directory(scan + ".ply");
    dir.write("d.ptx.ply/keep.txt", "kept");
    const std::string second = orna::test::captureStdout([&] { Wrapper::ptx2ply(scan.c_str(), true); });
    EXPECT_NE(second.find("\nERROR no se pudo escribir el fichero de salida (" + scan + ".ply)"), std::string::npos);
    EXPECT_EQ(orna::test::readFile(scan + ".ply/keep.txt"), "kept");
    // The scan must come through byte for byte, since a failed conversion leaves it as the only
    // copy of the points.
    EXPECT_EQ(orna::test::readFile(scan), "1\n1\n0\n0\n0\n0\n0\n0\n0\n0\n1 2 3 0.5");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".orna-tmp", 0), std::string::npos) << "no temporary left";
}

TEST(BadInput, CaptureSetOfOddNamesAndBrokenCompanions) {
    orna::test::TempDir dir;
    // The two bytes in the middle are one UTF-8 letter. The companions below repeat them, so they
    // match only if the bytes are compared unchanged.
    std::string base = dir.write("sc\xc3\xa1n.ply", colourLayer("1 2 3 4 5 6\n"));
    // Upper-casing leaves bytes outside ASCII as they are, so this is the same stem.
    dir.write("SC\xc3\xa1N.rgb.ply", std::string("\0\0\0", 3));
    // One vertex needs 12 bytes and the payload has 2, so the layer is made but stays empty.
    dir.write("sc\xc3\xa1n.thermal.ply", binaryXyz("5").data("xx").str());
    ::symlink("nowhere", (dir.path() + "/sc\xc3\xa1n.other.ply").c_str());
    std::filesystem::create_directory(dir.path() + "/sc\xc3\xa1n.reflectance.ply");
    // Declared outside so that the object built inside the capture outlives it.
    std::unique_ptr<Wrapper> opened;
    orna::test::captureStdout([&] { opened = std::make_unique<Wrapper>(base.data()); });
    Wrapper& w = *opened;
    // The directory named like a companion is no layer; the others are, readable or not.
    EXPECT_EQ(Access::descripcion(w), (std::vector<std::string>{"XYZ", "OTHER", "RGB", "THERMAL"}));
    // The layers follow the descriptions: base first, then the companions sorted by name, which
    // puts the dangling link at 1, the NUL file at 2 and the short binary at 3.
    ASSERT_EQ(w.nmodos(), 4u);
    // The declared 3 vertices, although only one line of data follows.
    EXPECT_EQ(Access::nubes(w)[0]->size(), 3u);
    EXPECT_EQ(Access::nubes(w)[1]->size(), 0u) << "a dangling link";
    EXPECT_EQ(Access::nubes(w)[2]->size(), 0u) << "NUL bytes, no header";
    EXPECT_EQ(Access::nubes(w)[3]->size(), 0u) << "a binary payload too short for one vertex";
}

}  // namespace

/*
 * Checks how ASCII PLY layers are read: the header echo, the point count, coordinates, colours,
 * the bounding box, and what stands in for data that is cut off. The fixture tests build a text,
 * write it to a temporary directory and load it into a wrapper through readInto, then look at the
 * printed output and at the wrapper's state. Successive reads append layers, so a layer index in
 * an assertion is the order of the reads in that test. The parameterised suites call readPlyLayer
 * directly on bytes in memory. One of them takes its expected points from a second, deliberately
 * literal reader written here, the other from a table of lines.
 */
#include <sys/stat.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "loading/ply_layer_reader.h"
#include "platform/byte_source.h"
#include "case_name.h"
#include "ply_builder.h"
#include "short_reads.h"
#include "test_support.h"

namespace {

using orna::test::Access;
using orna::test::colour;
using orna::test::Read;
using orna::test::readInto;
using orna::test::Rgb;
using orna::test::Wrapper;

using orna::test::kPlyXyz;
using orna::test::kPlyXyzRgb;
using orna::test::PlyBuilder;
using orna::test::PlyEncoding;

// An ASCII layer declaring `vertices` of `properties`; `lines` are its data as written.
std::string layer(std::uint64_t vertices, const std::vector<std::string>& properties, const std::string& lines) {
    // The declared count and the data are independent, so a test can declare more or fewer
    // vertices than it writes lines for.
    return PlyBuilder().element("vertex", vertices).properties(properties).data(lines).str();
}

// The first list is taken by value, so appending leaves shared constants such as kPlyXyz as they
// were.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// GoogleTest builds a new fixture object for each test, so each starts with an empty directory and
// a wrapper without layers, and its first read is layer 0.
class PlyReader : public ::testing::Test {
protected:
    orna::test::TempDir dir_;
    Wrapper w_;
};

TEST_F(PlyReader, ReadsTheConvertersFormAndPrintsEveryHeaderLine) {
    PlyBuilder ply;
    ply.element("vertex", 3).properties(plus(kPlyXyzRgb, {"uchar alpha"}));
    ply.element("face", 0).property("list uchar int vertex_indices");
    // As the converter writes them, but for the last line end.
    const std::string text =
        ply.data("1.000000 2.000000 3.000000 10 20 30 255\n-1.5 0.25 9 0 0 255 255\n4 -8 0.5 255 128 7 255").str();
    // The last data line has no line end and must still count as a point.
    const std::string path = dir_.write("scan.ptx.ply", text);
    const Read r = readInto(w_, path, false);

    // Each message starts with its line break and none ends with one, so the expected text stops
    // right after the count.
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
    // The box takes each bound from whichever point holds it: min x is from point 1, min y and z
    // and max x from point 2, max y from point 0 and max z from point 1.
    EXPECT_EQ(Access::puntoMin(w_).x, -1.5f);
    EXPECT_EQ(Access::puntoMin(w_).y, -8.0f);
    EXPECT_EQ(Access::puntoMin(w_).z, 0.5f);
    EXPECT_EQ(Access::puntoMax(w_).x, 4.0f);
    EXPECT_EQ(Access::puntoMax(w_).y, 2.0f);
    EXPECT_EQ(Access::puntoMax(w_).z, 9.0f);
}

TEST_F(PlyReader, PrintsCommentTokens) {
    // Built with false, the text has no "ply" or "format" line, so the echo starts at the comment.
    // The doubled blank must survive both in the echoed line and in the comment message.
    const std::string path = dir_.write("c.ply", PlyBuilder(PlyEncoding::ascii, false).comment("two  words").str());
    EXPECT_EQ(readInto(w_, path, false).out,
              "\nLinea leida: comment two  words\nComentario encontrado:  comment two  words"
              "\nLinea leida: end_header\nNo puntos leidos: 0");
}

// The untagged reads set npoints (2, then 1) while the tagged one must not. The tagged file has 3
// points, so a wrong update would show as 3.
TEST_F(PlyReader, MultiLayerFlagAndTagsDecideColourAndNpoints) {
    const std::string body = layer(2, kPlyXyzRgb, "0 0 0 1 2 3\n1 1 1 4 5 6\n");
    const std::string base = dir_.write("scan.ply", body);
    const std::string rgb = dir_.write("scan.RGB.ply", layer(3, kPlyXyzRgb, "0 0 0 9 9 9\n1 1 1 8 8 8\n2 2 2 7 7 7\n"));
    const std::string unknown = dir_.write("scan.foo.ply", layer(1, kPlyXyzRgb, "5 5 5 50 60 70\n"));

    EXPECT_EQ(readInto(w_, base, false).result, 2);
    EXPECT_EQ(colour(w_, 0, 1), (Rgb{4, 5, 6})) << "single layer keeps the file's colours";
    // The same file again, now as layer 1: only the flag differs from the read before.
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

// Grey is Intensity * 255, truncated, then cut to its low byte: 1.0 gives 255, 0.5 gives 127.5 and
// so 127, and 2.0 gives 510, whose low byte is 254. The 9 9 9 in the colour columns must not show,
// because this tag prefers Intensity.
TEST_F(PlyReader, ReflectanceLayerTakesItsGreyFromIntensity) {
    const std::vector<std::string> props = plus(kPlyXyz, {"float Intensity", "uchar red", "uchar green", "uchar blue"});
    const std::string path =
        dir_.write("s.REFLECTANCE.ply", layer(3, props, "0 0 0 1.0 9 9 9\n0 0 0 0.5 9 9 9\n0 0 0 2.0 9 9 9\n"));
    EXPECT_EQ(readInto(w_, path, true).result, 3);
    EXPECT_EQ(colour(w_, 0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(colour(w_, 0, 1), (Rgb{127, 127, 127}));
    EXPECT_EQ(colour(w_, 0, 2), (Rgb{254, 254, 254}));
}

// A colour token is parsed as a floating-point number, truncated towards zero and reduced to its
// low byte: 300 gives 300 - 256 = 44, 255.9 gives 255, -1 gives 255 and 256 gives 0.
TEST_F(PlyReader, ColourTokensKeepTheLowByteOfTheTruncatedValue) {
    const std::string path = dir_.write(
        "s.RGB.ply",
        layer(4, kPlyXyzRgb, "0 0 0 300 255.9 -1\n0 0 0 12.7 256 0\n0 0 0 1e10 inf nan\n0 0 0 -1e10 x 511\n"));
    EXPECT_EQ(readInto(w_, path, false).result, 4);
    EXPECT_EQ(colour(w_, 0, 0), (Rgb{44, 255, 255}));
    EXPECT_EQ(colour(w_, 0, 1), (Rgb{12, 0, 0}));
    EXPECT_EQ(colour(w_, 0, 2), (Rgb{0, 0, 0})) << "out of range gives INT_MIN, low byte 0";
    // The zeros have different causes: -1e10 is out of int range, while "x" is no number and
    // parses as 0. 511 is 256 + 255, so it gives 255.
    EXPECT_EQ(colour(w_, 0, 3), (Rgb{0, 0, 255}));
}

// The path has no tag and the file has no colour columns, so a single layer falls back to the grey
// of Intensity. The product with 255 is what must fit an int: 1e10 and nan do not, and -0.5 gives
// -127.5, truncated to -127.
TEST_F(PlyReader, IntensityGreyOutOfIntRangeHasLowByteZero) {
    const std::vector<std::string> props = plus(kPlyXyz, {"float Intensity"});
    const std::string path = dir_.write("i.ply", layer(3, props, "0 0 0 1e10\n0 0 0 nan\n0 0 0 -0.5\n"));
    EXPECT_EQ(readInto(w_, path, false).result, 3);
    EXPECT_EQ(colour(w_, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(colour(w_, 0, 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(colour(w_, 0, 2), (Rgb{129, 129, 129})) << "-127 has low byte 129";
}

TEST_F(PlyReader, TokenRulesOfDataLines) {
    // Two blanks make an empty token (0) that shifts the rest; short lines and
    // empty lines read their missing tokens as 0; other forms follow atof.
    const std::string path = dir_.write(
        "s.RGB.ply", layer(5, kPlyXyzRgb, "1  2 3 4 5\n7 8\n\n+1.5 0x10 -.5e1 1 2 3\n\t2 3\r 4\r 5 6 7\r\n"));
    // Only a blank separates tokens. The first line splits into "1", "", "2", "3", "4", "5", so y
    // is 0 and z is 2. In the last line the tab and the carriage returns stay inside tokens, where
    // number parsing skips them in front and stops at them behind.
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

// 1e39, 1e300 and 0x1p200 are all finite as doubles, so the infinity arises when they are narrowed
// to float. 3.4028235e38 is the largest float and must stay finite.
TEST_F(PlyReader, CoordinatesBeyondTheFloatRangeBecomeInfinite) {
    const std::string path = dir_.write("s.ply", layer(2, kPlyXyz, "1e39 -1e39 3.4028235e38\n1e300 nan 0x1p200\n"));
    EXPECT_EQ(readInto(w_, path, false).result, 2);
    EXPECT_EQ(w_.X(0, 0), std::numeric_limits<float>::infinity());
    EXPECT_EQ(w_.Y(0, 0), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(w_.Z(0, 0), std::numeric_limits<float>::max());
    EXPECT_EQ(w_.X(0, 1), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(w_.Y(0, 1)));
    EXPECT_EQ(w_.Z(0, 1), std::numeric_limits<float>::infinity());
}

// The result and npoints count the lines read (2), while the cloud has the declared size (5). The
// three points without a line keep their defaults, and those are black, not the 128 grey of a
// point read without colour.
TEST_F(PlyReader, CutOffFileKeepsItsDeclaredPointsAtTheOrigin) {
    const std::string path = dir_.write("s.ply", layer(5, kPlyXyzRgb, "1 2 3 9 9 9\n4 5 6 9 9 9\n"));
    const Read r = readInto(w_, path, false);
    EXPECT_EQ(r.result, 2);
    EXPECT_EQ(Access::npoints(w_), 2);
    ASSERT_EQ(Access::nubes(w_)[0]->size(), 5u);
    EXPECT_EQ(colour(w_, 0, 4), (Rgb{0, 0, 0}));
    EXPECT_EQ(w_.X(0, 4), 0.0f);
    // The smallest x read is 1, so a minimum of 0 can only come from the points without a line.
    EXPECT_EQ(Access::puntoMin(w_).x, 0.0f) << "the default points count in the box";
    EXPECT_EQ(Access::puntoMax(w_).z, 6.0f);
}

// The extra lines have the shape of face records. If they were taken as points, the largest x
// would be 3 and not 2.
TEST_F(PlyReader, LinesBeyondTheDeclaredCountAreNotPoints) {
    const std::string path = dir_.write("s.ply", layer(2, kPlyXyz, "1 1 1\n2 2 2\n3 0 1 2\n3 9 9 9\n"));
    EXPECT_EQ(readInto(w_, path, false).result, 2);
    EXPECT_EQ(Access::nubes(w_)[0]->size(), 2u);
    EXPECT_EQ(Access::puntoMax(w_).x, 2.0f);
}

// Stand-ins for missing lines: at most max(2^20, the data's bytes / 32).
TEST_F(PlyReader, HugeDeclaredCountIsBoundByTheFileSize) {
    const std::string data = "1 2 3\n4 5 6\n";
    const std::string path = dir_.write("s.ply", layer(2000000000, kPlyXyz, data));
    EXPECT_EQ(readInto(w_, path, false).result, 2);
    EXPECT_EQ(Access::nubes(w_)[0]->size(), 2u + (1u << 20));
}

TEST_F(PlyReader, NegativeAndMissingCountsGiveEmptyLayers) {
    // Passes the count as text, so that a negative or blank one can be written. A data line
    // follows in both cases, to show that it is not read as a point.
    const auto counted = [](const char* count) {
        return PlyBuilder(PlyEncoding::ascii, false).element("vertex", count).data("1 2 3\n").str();
    };
    EXPECT_EQ(readInto(w_, dir_.write("a.ply", counted("-5")), false).result, 0);
    EXPECT_EQ(readInto(w_, dir_.write("b.ply", counted("")), false).result, 0);
    EXPECT_EQ(Access::nubes(w_)[0]->size(), 0u);
    EXPECT_EQ(Access::nubes(w_)[1]->size(), 0u);
}

// Without "end_header" the data line is consumed and echoed as one more header line, which leaves
// nothing to read as a point.
TEST_F(PlyReader, HeaderWithoutEndTakesEveryLineAsHeader) {
    PlyBuilder ply(PlyEncoding::ascii, false);
    ply.element("vertex", 3).property("float z").withoutEndHeader().data("1 2 3");
    const std::string path = dir_.write("s.ply", ply.str());
    const Read r = readInto(w_, path, false);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out,
              "\nLinea leida: element vertex 3\nLinea leida: property float z\nLinea leida: 1 2 3"
              "\nNo puntos leidos: 0");
    // Only an upper bound is required here: the declared count of 3 may or may not leave default
    // points behind.
    EXPECT_LE(Access::nubes(w_)[0]->size(), 3u);
}

// A missing path and a directory must look alike to the caller: no error, a count of 0 and one
// appended empty layer. Each gets its own wrapper so that both are checked as layer 0.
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
        // With no points the box stays inverted, its minimum at FLT_MAX and its maximum at
        // -FLT_MAX, so emptiness can be told from a box at the origin.
        EXPECT_EQ(Access::puntoMin(w).x, FLT_MAX);
        EXPECT_EQ(Access::puntoMax(w).z, -FLT_MAX);
    }
}

// A file of 256 MiB that stores one block (a sparse file) declaring 2^31 - 1
// vertices: the default points standing in for its missing lines are bounded
// by the bytes it stores (or 2^20), not by its size.
TEST_F(PlyReader, SparseFileGetsStandInsForTheBytesItStores) {
    const std::string path = dir_.write("sparse.ply", layer(2147483647, kPlyXyz, "1 2 3\n"));
    // Growing the file this way adds a hole that reads as zero bytes; on a file system with sparse
    // files it takes up almost no blocks.
    std::filesystem::resize_file(path, std::uintmax_t{1} << 28);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // st_blocks counts units of 512 bytes, whatever the block size of the file system.
    const auto stored = static_cast<std::size_t>(info.st_blocks) * 512;
    if (stored > (std::size_t{1} << 20)) GTEST_SKIP() << "this file system does not keep files sparse";
    const Read r = readInto(w_, path, false);
    EXPECT_EQ(r.result, 2) << "the data line, then the hole as one (cut) line of NUL bytes";
    EXPECT_EQ(w_.X(0, 0), 1.0f);
    // max(2^20, stored / 32) stand-ins, where the size would allow 2^23.
    EXPECT_EQ(Access::nubes(w_)[0]->size(), 2u + std::max<std::size_t>(1u << 20, stored / 32));
}

// The rules the reader had before columns were found by name, read literally:
// a column counter raised by header lines holding "z", "blue" or "Intensity".
struct LegacyPoint {
    float x, y, z;
    // Plain ints, but legacyRead keeps them within 0 to 255, so they compare directly with the
    // byte channels of a cloud point.
    int r, g, b;
};

// Keeps empty pieces: n separators give n + 1 pieces, and an empty text gives one empty piece. The
// old rules need this, since a doubled blank counts as a token of its own.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}

// Serves as the oracle for PlyLegacyLayouts. Returns one point for each declared vertex, bounded
// by the bytes after the header, and sets `read` to the number of data lines used. Points past
// that number keep their zeros.
std::vector<LegacyPoint> legacyRead(const std::string& text, const std::string& path, bool multi, int& read) {
    std::vector<std::string> lines = splitAt(text, '\n');
    // A final line end makes splitAt give one more empty piece, which would otherwise count as a
    // blank data line and so as a point.
    if (!text.empty() && text.back() == '\n') lines.pop_back();
    int counter = 0, colour = -1, intensity = -1, declared = 0;
    std::size_t at = 0, consumed = 0;
    for (; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        // Adds one for the line end. The sum is taken before the test for "end_header", so that
        // line belongs to the header bytes too.
        consumed += line.size() + 1;
        if (line.find("end_header") != std::string::npos) break;
        // For x y z red green blue, "z" raises the counter to 1 and "blue" sets colour to 1, so
        // red is token 1 + 2 = 3. With Intensity in between, intensity is 1 (token 3) and colour
        // 2, so red is token 4. A later "nz" raises the counter again, but colour is already
        // fixed.
        if (line.find('z') != std::string::npos) ++counter;
        if (line.find("blue") != std::string::npos) colour = counter++;
        if (line.find("Intensity") != std::string::npos) intensity = counter++;
        if (line.find("element vertex") != std::string::npos) {
            const std::vector<std::string> tokens = splitAt(line, ' ');
            declared = tokens.size() >= 3 ? std::max(0, std::atoi(tokens[2].c_str())) : 0;
        }
    }
    // Steps past "end_header". If there was none, the index ends up beyond the last line and the
    // data loop does not run.
    ++at;
    std::string upper = path;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto holds = [&upper](const char* tag) { return upper.find(tag) != std::string::npos; };
    // Dropping an index chooses the paint: a reflectance layer gives up its colour only when it
    // has Intensity, and an untagged layer of a set gives up both and stays at 128. Otherwise both
    // are kept and colour wins below.
    if (holds(".REFLECTANCE.")) {
        if (intensity != -1) colour = -1;
    } else if (!holds(".RGB.") && !holds(".THERMAL.") && !holds(".OTHER.") && multi) {
        colour = intensity = -1;
    }
    // Each data line takes at least one byte, so a count above the number of bytes left cannot be
    // met by lines.
    const std::size_t bytes = text.size() > consumed ? text.size() - consumed : 0;
    std::vector<LegacyPoint> points(std::min<std::size_t>(static_cast<std::size_t>(declared), bytes),
                                    LegacyPoint{0, 0, 0, 0, 0, 0});
    // The two limits admit exactly the doubles whose truncation fits an int. NaN fails both
    // comparisons, so it also becomes INT_MIN, with low byte 0, and the cast never sees a value it
    // is undefined for.
    const auto low = [](double v) {
        const int t = v > -2147483649.0 && v < 2147483648.0 ? static_cast<int>(v) : INT_MIN;
        return static_cast<int>(static_cast<unsigned>(t) & 0xFFu);
    };
    read = 0;
    for (; at < lines.size() && static_cast<std::size_t>(read) < points.size(); ++at, ++read) {
        const std::vector<std::string> tokens = splitAt(lines[at], ' ');
        // A token past the end of the line reads as 0, which is how short and blank lines still
        // make a point.
        const auto value = [&tokens](long long k) {
            return k < static_cast<long long>(tokens.size()) ? std::atof(tokens[static_cast<std::size_t>(k)].c_str())
                                                             : 0.0;
        };
        LegacyPoint& p = points[static_cast<std::size_t>(read)];
        p = {static_cast<float>(value(0)), static_cast<float>(value(1)), static_cast<float>(value(2)), 128, 128, 128};
        if (colour != -1) p.r = low(value(colour + 2)), p.g = low(value(colour + 3)), p.b = low(value(colour + 4));
        else if (intensity != -1)
            p.r = p.g = p.b = low(static_cast<double>(static_cast<float>(value(intensity + 2))) * 255.0);
    }
    return points;
}

// Files whose vertex properties start x y z and go straight on with red green
// blue [alpha], or with Intensity, read exactly as those rules read them, under
// every tag and flag; that covers what the converter writes.
struct LegacyLayout {
    const char* name;
    std::vector<std::string> properties;
};

// The suite takes its range from the size of this table, so a new row is tested without further
// changes. A row must begin with x y z followed directly by colour or Intensity, or the two
// readers need not agree. Names become part of test names, so they must be unique and hold only
// letters, digits and underscores.
const LegacyLayout kLegacyLayouts[] = {
    {"xyz_rgb", plus(kPlyXyz, {"uchar red", "uchar green", "uchar blue"})},
    {"xyz_rgb_alpha", plus(kPlyXyz, {"uchar red", "uchar green", "uchar blue", "uchar alpha"})},
    {"xyz_intensity", plus(kPlyXyz, {"float Intensity"})},
    {"xyz_intensity_rgb", plus(kPlyXyz, {"float Intensity", "uchar red", "uchar green", "uchar blue"})},
    {"xyz_rgb_normals", plus(kPlyXyz, {"uchar red", "uchar green", "uchar blue", "float nx", "float ny", "float nz"})},
};

// No file is opened at `path`: the bytes come from memory and the path only supplies the tag.
struct LegacyRead {
    const char* name;
    const char* path;
    bool multi;
};

// In legacyRead .THERMAL. and .OTHER. take the same branch as .RGB., so they have no rows. Only
// untagged_multi discards the file's colours.
const LegacyRead kLegacyReads[] = {
    {"untagged_single", "/s/scan.ply", false},
    {"untagged_multi", "/s/scan.ply", true},
    {"rgb_single", "/s/scan.RGB.ply", false},
    {"rgb_multi", "/s/scan.RGB.ply", true},
    {"reflectance_single", "/s/scan.REFLECTANCE.ply", false},
    {"reflectance_multi", "/s/scan.REFLECTANCE.ply", true},
};

// 36 data lines of 40 declared, of every shape the old rules had a reading for:
// blank, long, short, with a doubled blank, with CR-LF.
std::string legacyFile(const LegacyLayout& layout, bool faces, unsigned seed) {
    // The last four declared vertices get no line, so each file also covers default points. The
    // same seed gives the same text with a given standard library.
    const std::vector<std::string>& properties = layout.properties;
    PlyBuilder ply;
    ply.element("vertex", 40).properties(properties);
    if (faces) ply.element("face", 0).property("list uchar int vertex_indices");
    std::mt19937 random(seed);
    // Channels run from -20 to 300 to leave the byte range on both sides. Coordinates are in
    // millionths, so -60 to 60; Intensity is drawn from that range too and gives greys far outside
    // 0 to 255.
    std::uniform_int_distribution<int> coordinate(-60000000, 60000000), channel(-20, 300), pick(0, 19);
    for (int line = 0; line < 36; ++line) {
        // Values 0 to 4 pick blank, two tokens too many, last token missing, doubled blank before
        // the third token, and CR-LF. The other 15 of 20 give a plain line.
        const int shape = pick(random);
        if (shape == 0) {
            ply.data("\n");
            continue;
        }
        std::string tokens;
        for (std::size_t k = 0; k < properties.size() + (shape == 1 ? 2 : 0); ++k) {
            if (shape == 2 && k == properties.size() - 1) break;  // a short line
            // The surplus tokens of a long line take the kind of the last property, hence the
            // clamped index.
            const bool colourColumn = properties[std::min(k, properties.size() - 1)].rfind("uchar", 0) == 0;
            if (k > 0) tokens += shape == 3 && k == 2 ? "  " : " ";
            tokens +=
                colourColumn ? std::to_string(channel(random)) : std::to_string(coordinate(random) / 1e6).substr(0, 10);
        }
        ply.data(tokens + (shape == 4 ? "\r\n" : "\n"));
    }
    return ply.str();
}

class PlyLegacyLayouts : public ::testing::TestWithParam<std::tuple<std::size_t, bool, std::size_t>> {};

TEST_P(PlyLegacyLayouts, ReadExactlyAsTheColumnCounterReadThem) {
    const auto [layoutIndex, faces, readIndex] = GetParam();
    const LegacyRead& how = kLegacyReads[readIndex];
    // Each pair of layout and face flag gets its own seed, 5 to 14. The way of reading is left
    // out, so all reads of one layout see the same text.
    const auto seed = static_cast<unsigned>(5 + 2 * layoutIndex + faces);
    const std::string text = legacyFile(kLegacyLayouts[layoutIndex], faces, seed);
    int legacyRead_ = 0;
    const std::vector<LegacyPoint> expected = legacyRead(text, how.path, how.multi, legacyRead_);
    // Whole reads, and reads of a few bytes that cut lines at every place.
    for (const std::size_t piece : {text.size(), std::size_t{1}, std::size_t{7}, std::size_t{61}}) {
        orna::test::ShortReads source(text, piece);
        orna::test::QuietStdout quiet;
        const ornapcl::PlyLayerRead got = ornapcl::readPlyLayer(source, how.path, how.path, how.multi);
        EXPECT_EQ(got.pointsRead, legacyRead_) << piece;
        ASSERT_EQ(got.cloud->size(), expected.size()) << piece;
        std::size_t differing = 0, first = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& p = got.cloud->points[i];
            const LegacyPoint& e = expected[i];
            // Coordinates are compared by their bits, which tells -0 from 0 and lets identical
            // NaNs match.
            const bool same = std::memcmp(&p.x, &e.x, 4) == 0 && std::memcmp(&p.y, &e.y, 4) == 0 &&
                              std::memcmp(&p.z, &e.z, 4) == 0 && p.r == e.r && p.g == e.g && p.b == e.b;
            // Counts each difference but keeps only the index of the first, so a bad read gives
            // one message and not one per point.
            if (!same && differing++ == 0) first = i;
        }
        EXPECT_EQ(differing, 0u) << "reads of " << piece << " bytes, the first at point " << first << " of\n" << text;
    }
}

// Five layouts, with and without a face element, in six ways of reading: 60 tests, with names such
// as xyz_rgb_faces_rgb_multi.
INSTANTIATE_TEST_SUITE_P(
    Files, PlyLegacyLayouts,
    ::testing::Combine(::testing::Range<std::size_t>(0, sizeof kLegacyLayouts / sizeof *kLegacyLayouts),
                       ::testing::Bool(), ::testing::Range<std::size_t>(0, sizeof kLegacyReads / sizeof *kLegacyReads)),
    [](const auto& tc) {
        return std::string(kLegacyLayouts[std::get<0>(tc.param)].name) + (std::get<1>(tc.param) ? "_faces_" : "_") +
               kLegacyReads[std::get<2>(tc.param)].name;
    });

// Columns by name on the lines themselves: lists walked by their counts, and
// the coordinates of a file that names none taken from tokens 0, 1, 2.
struct ColumnLine {
    const char* name;
    std::vector<std::string> properties;
    std::string line;
    float x, y, z;
    int r, g, b;
};
// GoogleTest finds this by overload and prints the row's name in a failure.
void PrintTo(const ColumnLine& c, std::ostream* os) { *os << c.name; }

class AsciiColumns : public ::testing::TestWithParam<ColumnLine> {};

TEST_P(AsciiColumns, ReadTheTokensTheirNamesGive) {
    const ColumnLine& c = GetParam();
    PlyBuilder ply;
    ply.element("vertex", 1).properties(c.properties);
    ply.data(c.line + "\n");
    const std::string text = ply.str();
    ornapcl::platform::MemorySource source(text);
    orna::test::QuietStdout quiet;
    const ornapcl::PlyLayerRead read = ornapcl::readPlyLayer(source, "s.ply", "/s/s.ply", false);
    // Must stop the test on failure, since the next line takes the first point of the cloud.
    ASSERT_EQ(read.pointsRead, 1);
    const auto& p = read.cloud->points[0];
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.z, c.z);
    EXPECT_EQ((Rgb{p.r, p.g, p.b}), (Rgb{c.r, c.g, c.b}));
}

const std::vector<std::string> kRgbProperties = {"uchar red", "uchar green", "uchar blue"};
std::vector<std::string> withRgb(std::vector<std::string> first) {
    first.insert(first.end(), kRgbProperties.begin(), kRgbProperties.end());
    return first;
}

// A list takes one token for its count plus one per item: in "1 2 3 2 7 8 10 20 30" the count 2 is
// token 3 and its items are tokens 4 and 5, so red is token 6. An empty list still takes its count
// token. In "1 2 3 5 1" the list claims more items than the line holds, so the colours lie past
// its end and read 0, not 128, because the file does name colours. Without named coordinates
// tokens 0 to 2 serve as they stand, even when token 0 is a list count.
INSTANTIATE_TEST_SUITE_P(
    Lines, AsciiColumns,
    ::testing::Values(
        ColumnLine{"list_before_colour", withRgb({"float x", "float y", "float z", "list uchar int idx"}),
                   "1 2 3 2 7 8 10 20 30", 1, 2, 3, 10, 20, 30},
        ColumnLine{"empty_list", withRgb({"float x", "float y", "float z", "list uchar int idx"}), "1 2 3 0 10 20 30",
                   1, 2, 3, 10, 20, 30},
        ColumnLine{"list_before_x",
                   {"list uchar float w", "float x", "float y", "float z"},
                   "3 9 9 9 4 5 6",
                   4,
                   5,
                   6,
                   128,
                   128,
                   128},
        ColumnLine{"list_cut_by_the_line_end", withRgb({"float x", "float y", "float z", "list uchar int idx"}),
                   "1 2 3 5 1", 1, 2, 3, 0, 0, 0},
        ColumnLine{"colour_and_no_coordinates_share_tokens", kRgbProperties, "10 20 30", 10, 20, 30, 10, 20, 30},
        ColumnLine{"no_coordinates_a_list_first", {"list uchar int a"}, "2 5 6", 2, 5, 6, 128, 128, 128},
        ColumnLine{"colour_first_then_xyz",
                   {"uchar blue", "uchar green", "uchar red", "float z", "float y", "float x"},
                   "30 20 10 3 2 1",
                   1,
                   2,
                   3,
                   10,
                   20,
                   30}),
    orna::test::caseName);

// Parsing that followed the locale would stop at the point and read 1.5 as 1.
TEST_F(PlyReader, ReadsNumbersTheSameUnderACommaDecimalLocale) {
    ASSERT_TRUE(orna::test::setCommaDecimalLocale()) << "no comma-decimal locale could be set";
    const std::string path = dir_.write("s.ply", layer(1, kPlyXyz, "1.5 -0.25 +2.5\n"));
    readInto(w_, path, false);
    // The locale belongs to the whole process, so it is put back before the checks and before any
    // later test runs.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(w_.X(0, 0), 1.5f);
    EXPECT_EQ(w_.Y(0, 0), -0.25f);
    EXPECT_EQ(w_.Z(0, 0), 2.5f);
}

}  // namespace

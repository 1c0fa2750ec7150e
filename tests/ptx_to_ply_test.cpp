/*
 * Checks the conversion of PTX scans to ASCII PLY files, and the line readers and six-decimal
 * printer that go with it. The conversion tests build a scan as text, write it to a temporary
 * directory and call Wrapper::ptx2ply, whose output appears beside the scan with .ply appended.
 * That file is then compared with text put together by plyHeader and rec, or loaded back as a
 * layer. The reader and printer tests compare against a second, plainer way to the same result
 * over many generated values. Standard output is captured around the conversions because the
 * messages are part of what is checked.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/ptx_lines.h"
#include "case_name.h"
#include "test_support.h"
#include "text/fixed6.h"
#include "text/tokens.h"

namespace {

using orna::test::Access;
using orna::test::Wrapper;

// Eight strings, an identity transform; with the columns and rows lines they make the ten lines
// before the points.
const char* kTenHeaderLines[] = {"0 0 0", "1 0 0", "0 1 0", "0 0 1", "1 0 0 0", "0 1 0 0", "0 0 1 0", "0 0 0 1"};

// A PTX text: columns, rows, the eight unused header lines, then `points`.
std::string ptx(const std::string& columns, const std::string& rows, const std::vector<std::string>& points,
                bool finalNewline = false) {
    // Newlines go in front of the lines, so unless finalNewline is set the text ends right after
    // its last point and the reader must take a last line without a newline.
    std::string text = columns + "\n" + rows;
    for (const char* line : kTenHeaderLines) text += std::string("\n") + line;
    for (const std::string& p : points) text += "\n" + p;
    if (finalNewline) text += "\n";
    return text;
}

// Ends without a newline: rec puts one before each record and the cases add the closing one. With
// no points the expected file is therefore plyHeader(0) and a single newline.
std::string plyHeader(int n) {
    return "ply\nformat ascii 1.0\nelement vertex " + std::to_string(n) +
           "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green"
           "\nproperty uchar blue\nproperty uchar alpha\nelement face 0\nproperty list uchar int vertex_indices"
           "\nend_header";
}

// One vertex record as printf writes it.
std::string rec(double x, double y, double z, int r, int g, int b) {
    char line[512];
    // Colours are printed as ints, so a value outside 0..255 would show as it is. The decimal sign
    // follows the C locale in force when this runs.
    std::snprintf(line, sizeof line, "\n%f %f %f %d %d %d 255", x, y, z, r, g, b);
    return line;
}

// One row: the exact bytes of the scan, the flag handed to ptx2ply and the exact bytes of the file
// it must write.
struct PtxCase {
    const char* name;
    std::string input;
    bool intensityColour;
    std::string expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// struct's bytes.
void PrintTo(const PtxCase& c, std::ostream* os) { *os << c.name; }

// The rows pin the vertex count: columns times rows, cut to the lines present. 3 by 2 declares 6,
// 10 by 10 with two lines left declares 2, and -3 by 2 declares 0.
class PtxTable : public ::testing::TestWithParam<PtxCase> {};

TEST_P(PtxTable, WritesTheExpectedFile) {
    const PtxCase& c = GetParam();
    orna::test::TempDir dir;
    const std::string path = dir.write("scan.ptx", c.input);
    int result = -1;
    const std::string out =
        orna::test::captureStdout([&] { result = Wrapper::ptx2ply(path.c_str(), c.intensityColour); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "\n\n==================================================\n Fichero out: " + path + ".ply");
    EXPECT_EQ(orna::test::readFile(path + ".ply"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PtxTable,
    ::testing::Values(
        PtxCase{"three_by_two_declares_six",
                ptx("3", "2", {"0 0 0 1", "1 0 0 1", "2 0 0 1", "0 1 0 1", "1 1 0 1", "2 1 0 1"}), true,
                plyHeader(6) + rec(0, 0, 0, 255, 0, 0) + rec(1, 0, 0, 255, 0, 0) + rec(2, 0, 0, 255, 0, 0) +
                    rec(0, 1, 0, 255, 0, 0) + rec(1, 1, 0, 255, 0, 0) + rec(2, 1, 0, 255, 0, 0) + "\n"},
        PtxCase{"no_leading_number_declares_zero", ptx("x", "2", {"1 2 3 0.5", "1 2 3 0.5"}), true,
                plyHeader(0) + "\n"},
        PtxCase{"unit_intensities_keep_their_values", ptx("2", "2", {"0 0 0 0", "1 0 0 0.5", "0 1 0 1", "1 1 0 0.25"}),
                true,
                plyHeader(4) + rec(0, 0, 0, 0, 0, 255) + rec(1, 0, 0, 127, 255, 0) + rec(0, 1, 0, 255, 0, 0) +
                    rec(1, 1, 0, 0, 191, 63) + "\n"},
        PtxCase{"range_is_normalised", ptx("4", "1", {"0 0 0 10", "0 0 0 20", "0 0 0 30", "0 0 0 40"}), true,
                plyHeader(4) + rec(0, 0, 0, 0, 0, 255) + rec(0, 0, 0, 0, 255, 0) + rec(0, 0, 0, 255, 255, 0) +
                    rec(0, 0, 0, 255, 0, 0) + "\n"},
        PtxCase{"range_in_any_order", ptx("3", "1", {"0 0 0 200", "0 0 0 100", "0 0 0 150"}), true,
                plyHeader(3) + rec(0, 0, 0, 255, 0, 0) + rec(0, 0, 0, 0, 0, 255) + rec(0, 0, 0, 127, 255, 0) + "\n"},
        PtxCase{"equal_intensities_stay_unnormalised", ptx("2", "1", {"0 0 0 0.5", "0 0 0 0.5"}), true,
                plyHeader(2) + rec(0, 0, 0, 127, 255, 0) + rec(0, 0, 0, 127, 255, 0) + "\n"},
        // -5..4 normalises to 0, 8/9, 1/3, 1.
        PtxCase{"negative_intensities_normalise_over_the_true_range",
                ptx("4", "1", {"0 0 0 -5", "0 0 0 3", "0 0 0 -2", "0 0 0 4"}), true,
                plyHeader(4) + rec(0, 0, 0, 0, 0, 255) + rec(0, 0, 0, 255, 84, 0) + rec(0, 0, 0, 0, 255, 0) +
                    rec(0, 0, 0, 255, 0, 0) + "\n"},
        PtxCase{"seven_tokens_ramp_with_the_flag", ptx("2", "1", {"1 2 3 0 9 8 7", "4 5 6 1 1 2 3"}), true,
                plyHeader(2) + rec(1, 2, 3, 0, 0, 255) + rec(4, 5, 6, 255, 0, 0) + "\n"},
        PtxCase{"seven_tokens_own_colour_without_the_flag", ptx("2", "1", {"1 2 3 0 9 8 7", "4 5 6 1 1 2 3"}), false,
                plyHeader(2) + rec(1, 2, 3, 9, 8, 7) + rec(4, 5, 6, 1, 2, 3) + "\n"},
        PtxCase{"six_tokens_own_colour", ptx("2", "1", {"0 0 0 255 0 128", "1 0 0 64 192 255"}), true,
                plyHeader(2) + rec(0, 0, 0, 255, 0, 128) + rec(1, 0, 0, 64, 192, 255) + "\n"},
        PtxCase{"three_tokens_grey", ptx("2", "1", {"1 1 1", "2 2 2"}), true,
                plyHeader(2) + rec(1, 1, 1, 128, 128, 128) + rec(2, 2, 2, 128, 128, 128) + "\n"},
        PtxCase{"six_decimals_and_unclamped_colours", ptx("1", "1", {"1.23456789 -0.5 1e3 300 -1 99999999999"}), false,
                plyHeader(1) + "\n1.234568 -0.500000 1000.000000 300 -1 2147483647 255\n"},
        PtxCase{"blank_line_after_the_block_adds_nothing", ptx("1", "1", {"1 2 3"}, true) + "\n", true,
                plyHeader(1) + rec(1, 2, 3, 128, 128, 128) + "\n"},
        PtxCase{"second_scan_is_not_converted",
                ptx("1", "2", {"1 1 1 0.2", "2 2 2 0.4"}) + "\n" + ptx("1", "1", {"9 9 9 0.9"}), true,
                plyHeader(2) + rec(1, 1, 1, 0, 0, 255) + rec(2, 2, 2, 255, 0, 0) + "\n"},
        PtxCase{"cut_off_block_declares_what_follows", ptx("10", "10", {"1 1 1 0", "2 2 2 1"}), true,
                plyHeader(2) + rec(1, 1, 1, 0, 0, 255) + rec(2, 2, 2, 255, 0, 0) + "\n"},
        PtxCase{"short_first_line_sits_at_the_origin", ptx("3", "1", {"7", "1 2 3", "8 9"}), true,
                plyHeader(3) + rec(0, 0, 0, 128, 128, 128) + rec(1, 2, 3, 128, 128, 128) + rec(1, 2, 3, 128, 128, 128) +
                    "\n"},
        PtxCase{"line_without_intensity_takes_the_last_one_normalised_once",
                ptx("3", "1", {"0 0 0 10", "0 0 0 20", "5 5 5 1 2 3"}), true,
                plyHeader(3) + rec(0, 0, 0, 0, 0, 255) + rec(0, 0, 0, 255, 0, 0) + rec(5, 5, 5, 255, 0, 0) + "\n"},
        PtxCase{"range_stops_at_the_first_other_shape", ptx("4", "1", {"0 0 0 0", "0 0 0 1", "1 1 1", "0 0 0 3"}), true,
                plyHeader(4) + rec(0, 0, 0, 0, 0, 255) + rec(0, 0, 0, 255, 0, 0) + rec(1, 1, 1, 255, 0, 0) +
                    rec(0, 0, 0, 255, 0, 0) + "\n"},
        PtxCase{"carriage_returns_are_ignored_by_the_numbers", ptx("1\r", "1\r", {"1 2 3 7 8 9\r"}), false,
                plyHeader(1) + rec(1, 2, 3, 7, 8, 9) + "\n"},
        PtxCase{"negative_size_declares_zero", ptx("-3", "2", {"1 1 1"}), true, plyHeader(0) + "\n"},
        // A count no block can fill converts what the file holds, as a cut-off block does.
        PtxCase{"size_of_two_to_the_31_keeps_the_points_present", ptx("65536", "32768", {"1 1 1 0", "2 2 2 1"}), true,
                plyHeader(2) + rec(1, 1, 1, 0, 0, 255) + rec(2, 2, 2, 255, 0, 0) + "\n"},
        PtxCase{"size_beyond_64_bits_keeps_the_points_present", ptx("1e300", "1e300", {"1 1 1"}), true,
                plyHeader(1) + rec(1, 1, 1, 128, 128, 128) + "\n"},
        PtxCase{"infinite_size_keeps_the_points_present", ptx("inf", "1", {"1 1 1"}), true,
                plyHeader(1) + rec(1, 1, 1, 128, 128, 128) + "\n"},
        PtxCase{"not_a_number_size_declares_zero", ptx("nan", "1", {"1 1 1"}), true, plyHeader(0) + "\n"},
        PtxCase{"empty_input", "", true, "ply\nformat ascii 1.0\n"},
        PtxCase{"one_line_input", "4\n", true, "ply\nformat ascii 1.0\n"},
        PtxCase{"header_only", ptx("2", "2", {}), true, plyHeader(0) + "\n"}),
    orna::test::caseName);

TEST(PtxToPly, NegativeIntensityExampleMatchesTheRamp) {
    // 3 of -5..4 normalises to 8/9; check the table row against escalaColor itself.
    int r, g, b;
    // The normalisation as scale and shift: the width is 4 - -5 = 9, so 3/9 + 5/9 = 8/9.
    // Shortening it to 8.0 / 9.0 could change the rounding, which may decide the last unit of a
    // channel.
    Wrapper::escalaColor(static_cast<float>(3.0 * (1.0 / 9.0) + -(1.0 / 9.0 * -5.0)), r, g, b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 84);
    EXPECT_EQ(b, 0);
}

// Two failures with different results: an unreadable scan still leaves a file with the two opening
// lines, while an output that cannot be created is told by a message.
TEST(PtxToPly, MissingInputStillWritesTheOpeningAndUncreatableOutputIsReported) {
    orna::test::TempDir dir;
    const std::string missing = dir.path() + "/missing.ptx";
    orna::test::captureStdout([&] { Wrapper::ptx2ply(missing.c_str(), true); });
    EXPECT_EQ(orna::test::readFile(missing + ".ply"), "ply\nformat ascii 1.0\n");

    const std::string nowhere = dir.path() + "/no/such/dir/scan.ptx";
    // The return value is 0 here as it is on success, so the message is what tells the two apart.
    const std::string out = orna::test::captureStdout([&] { EXPECT_EQ(Wrapper::ptx2ply(nowhere.c_str(), true), 0); });
    EXPECT_EQ(out,
              "\n\n==================================================\nERROR no se puede crear el fichero de salida (" +
                  nowhere + ".ply)");
}

// A link at the output path must be replaced, not followed: writing through it would overwrite
// precious.txt.
TEST(PtxToPly, ReplacesALinkAtTheOutputPathAndLeavesItsTargetAlone) {
    orna::test::TempDir dir;
    const std::string path = dir.write("scan.ptx", ptx("1", "1", {"1 2 3 0.5"}));
    const std::string victim = dir.write("precious.txt", "keep me");
    // Without the link the checks below would pass with nothing tested, hence ASSERT.
    ASSERT_EQ(::symlink(victim.c_str(), (path + ".ply").c_str()), 0);
    orna::test::captureStdout([&] { Wrapper::ptx2ply(path.c_str(), true); });
    EXPECT_EQ(orna::test::readFile(victim), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(path + ".ply"));
    // A single point gives a range of no width, so 0.5 keeps its value.
    EXPECT_EQ(orna::test::readFile(path + ".ply"), plyHeader(1) + rec(1, 2, 3, 127, 255, 0) + "\n");
    // rfind from position 0 can match just at the start of the name, so npos means the prefix is
    // absent.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".orna-tmp", 0), std::string::npos) << "temporary left";
}

// Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain open
// would hang the test run. The result must be that of a missing scan.
TEST(PtxToPly, SpecialInputsReadAsMissingWithoutBlocking) {
    orna::test::TempDir dir;
    const std::string fifo = dir.path() + "/pipe.ptx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    orna::test::captureStdout([&] { Wrapper::ptx2ply(fifo.c_str(), true); });
    EXPECT_EQ(orna::test::readFile(fifo + ".ply"), "ply\nformat ascii 1.0\n");
}

TEST(PtxToPly, ConvertedFileReadsBackAsTheSameLayer) {
    orna::test::TempDir dir;
    // The coordinates compared below, such as -1.25 and 8.125, are exact in binary and have few
    // decimals, so they survive six-decimal text and float unchanged and can be checked with ==.
    // The last point lies at the origin and still counts.
    const std::string path = dir.write(
        "scan.ptx",
        ptx("2", "2", {"0.5 -1.25 3 0.034912 68 77 88", "1 2 3 0.5 1 2 3", "-7 8.125 9 0.9 4 5 6", "0 0 0 0.5 0 0 0"}));
    // The second round converts over the output of the first, so replacing an existing file is
    // covered too.
    for (bool intensity : {true, false}) {
        orna::test::captureStdout([&] { Wrapper::ptx2ply(path.c_str(), intensity); });
        Wrapper w;
        int points = 0;
        orna::test::captureStdout([&] { points = w.leerFicheroPLY_PCL((path + ".ply").c_str(), false); });
        ASSERT_EQ(points, 4);
        ASSERT_EQ(Access::nubes(w)[0]->size(), 4u);
        EXPECT_EQ(w.X(0, 0), 0.5f);
        EXPECT_EQ(w.Y(0, 0), -1.25f);
        EXPECT_EQ(w.Y(0, 2), 8.125f);
        // Intensities run from 0.034912 to 0.9, so point 0 normalises to 0 and point 2 to 1, the
        // two ends of the ramp.
        if (intensity) {
            int r, g, b;
            Wrapper::escalaColor(0.0f, r, g, b);
            EXPECT_EQ(w.B(0, 0), b);
            Wrapper::escalaColor(1.0f, r, g, b);
            EXPECT_EQ(w.R(0, 2), r);
        } else {
            // Without the flag the last three tokens are the colour: 68 77 88 for point 0, 4 5 6
            // for point 2.
            EXPECT_EQ(w.R(0, 0), 68);
            EXPECT_EQ(w.G(0, 0), 77);
            EXPECT_EQ(w.B(0, 2), 6);
        }
    }
}

// With a decimal comma in force, plain atof would stop at the point in 1.5 and printf would write
// 1,500000; the file must not change.
TEST(PtxToPly, WritesTheSameBytesUnderACommaDecimalLocale) {
    orna::test::TempDir dir;
    const std::string path = dir.write("scan.ptx", ptx("1", "1", {"1.5 -2.25 3.125 0.5 1 2 3"}));
    ASSERT_TRUE(orna::test::setCommaDecimalLocale());
    orna::test::captureStdout([&] { Wrapper::ptx2ply(path.c_str(), false); });
    // The locale belongs to the whole process, so it is put back before other tests run.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(orna::test::readFile(path + ".ply"), plyHeader(1) + "\n1.500000 -2.250000 3.125000 1 2 3 255\n");
}

// The point-line rules told independently: the blanks and CRs that end the
// line taken off, split at every blank, atof for coordinates and intensity,
// atoi (clamped as strtol clamps) for colours.
ornapcl::PtxPointLine byTheRules(const std::string& text) {
    // Just the end is trimmed; a blank or CR at the start stays and takes part in the split.
    const std::size_t kept = text.find_last_not_of(" \r");
    const std::vector<std::string> t =
        ornapcl::dividirCadena(kept == std::string::npos ? "" : text.substr(0, kept + 1), ' ');
    // strtol stops at the limits of long; the second clamp brings a 64-bit result into int, so
    // 99999999999 becomes 2147483647 instead of losing its high bits in the cast.
    const auto atoiClamped = [](const std::string& s) {
        const long v = std::strtol(s.c_str(), nullptr, 10);
        return static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, v)));
    };
    ornapcl::PtxPointLine line;
    // The count alone decides what a line holds: 3 or more tokens give coordinates, 4 or 7 an
    // intensity, 6 or 7 a colour. Five or eight give coordinates and nothing else.
    line.tokens = t.size();
    if (t.size() >= 3) {
        line.hasXyz = true;
        line.x = std::atof(t[0].c_str());
        line.y = std::atof(t[1].c_str());
        line.z = std::atof(t[2].c_str());
    }
    if (t.size() == 4 || t.size() == 7) {
        line.hasIntensity = true;
        line.intensity = std::atof(t[3].c_str());
    }
    if (t.size() == 6 || t.size() == 7) {
        line.hasColour = true;
        // Counted from the end, so one expression serves both shapes: indexes 3 to 5 of six
        // tokens, 4 to 6 of seven, where index 3 is the intensity.
        line.red = atoiClamped(t[t.size() - 3]);
        line.green = atoiClamped(t[t.size() - 2]);
        line.blue = atoiClamped(t[t.size() - 1]);
    }
    return line;
}

// Plain == would let 0.0 pass for the -0.0 that "-0" gives, and would refuse two NaNs, which match
// here whatever their bits.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// Holds parsePtxPointLine, intensityOfLine and ptxLineFacts to the same answers as byTheRules on
// generated lines. The seed is fixed, so a failing line comes up again on the next run.
TEST(PtxLines, EveryLineReadsAsTheTokenRulesSay) {
    std::mt19937 random(2024);
    // Spellings where a quick number reader may part from atof and atoi: exponents, hexadecimal,
    // nan and inf, a bare sign or point, trailing letters, and more digits than the type holds.
    const std::vector<std::string> odd = {"",
                                          "1e3",
                                          "+5",
                                          "-",
                                          ".",
                                          "5.",
                                          ".5",
                                          "-.5",
                                          "nan",
                                          "-inf",
                                          "0x1A",
                                          "1,5",
                                          "99999999999",
                                          "-99999999999",
                                          "12abc",
                                          "3\r",
                                          "\t4",
                                          "007",
                                          "-0",
                                          "0",
                                          "0.000000",
                                          "-0.0",
                                          "123456789012345678901234",
                                          "1.00000000000000000001"};
    // An ordinary number, with a fraction in about two of three cases. The fraction gets no
    // leading zeros, so 42 becomes .42, and it has one to six digits.
    const auto plain = [&random] {
        std::string number = random() % 2 ? "-" : "";
        number += std::to_string(random() % 100000);
        if (random() % 3) number += "." + std::to_string(random() % 1000000);
        return number;
    };
    for (int i = 0; i < 200000; ++i) {
        // 0 to 8 tokens: the empty line, the shapes with a meaning and the counts beside them.
        const int count = static_cast<int>(random() % 9);
        std::string text;
        for (int k = 0; k < count; ++k) {
            // About one gap in forty is doubled, which puts an empty piece between two tokens;
            // both readers must count it alike.
            if (k) text += random() % 40 ? " " : "  ";
            text += random() % 6 ? plain() : odd[random() % odd.size()];
        }
        // Writers that end their lines in blanks, some before a CR.
        if (random() % 5 == 0) text += std::string(1 + random() % 2, ' ') + (random() % 2 ? "\r" : "");
        const ornapcl::PtxPointLine got = ornapcl::parsePtxPointLine(text);
        const ornapcl::PtxPointLine want = byTheRules(text);
        ASSERT_EQ(got.tokens, want.tokens) << "'" << text << "'";
        ASSERT_EQ(got.hasXyz, want.hasXyz) << text;
        ASSERT_EQ(got.hasIntensity, want.hasIntensity) << text;
        ASSERT_EQ(got.hasColour, want.hasColour) << text;
        // Values are compared just where the rules say there are some; the fields of an absent
        // part stay unchecked.
        if (want.hasXyz) {
            ASSERT_TRUE(sameBits(got.x, want.x) && sameBits(got.y, want.y) && sameBits(got.z, want.z)) << text;
        }
        if (want.hasIntensity) {
            ASSERT_TRUE(sameBits(got.intensity, want.intensity)) << text;
        }
        if (want.hasColour) {
            ASSERT_EQ(got.red, want.red) << text;
            ASSERT_EQ(got.green, want.green) << text;
            ASSERT_EQ(got.blue, want.blue) << text;
        }
        double intensity = 0.0;
        ASSERT_EQ(ornapcl::intensityOfLine(text, intensity), want.hasIntensity) << text;
        if (want.hasIntensity) {
            ASSERT_TRUE(sameBits(intensity, want.intensity)) << text;
        }
        const ornapcl::PtxLineFacts facts = ornapcl::ptxLineFacts(text);
        ASSERT_EQ(facts.hasXyz, want.hasXyz) << text;
        // With == a coordinate of -0.0 counts as zero and NaN does not. A line of fewer than three
        // tokens has no position, so it is not at the origin.
        ASSERT_EQ(facts.atOrigin, want.hasXyz && want.x == 0 && want.y == 0 && want.z == 0) << text;
        ASSERT_EQ(facts.hasIntensity, want.hasIntensity) << text;
        if (want.hasIntensity) {
            ASSERT_TRUE(sameBits(facts.intensity, want.intensity)) << text;
        }
    }
}

TEST(PlyText, FixedSixMatchesPrintfOverManyValues) {
    std::mt19937_64 random(99);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_real_distribution<double> near(-1e7, 1e7);
    // Exact halves at the seventh decimal (k/128) round to even, as printf does.
    std::vector<double> values = {0.0078125,
                                  0.0234375,
                                  -0.0390625,
                                  1.0078125,
                                  637012.0078125,
                                  0.0,
                                  -0.0,
                                  0.5e-6,
                                  -0.5e-6,
                                  1.5e-6,
                                  2.5e-6,
                                  0.0000005,
                                  1e300,
                                  -1e-300,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::denorm_min()};
    for (int i = 0; i < 100000; ++i) {
        values.push_back(near(random));
        const std::uint64_t raw = bits(random);
        double any;
        // Copies the bits, so random patterns reach huge, subnormal and NaN values; a numeric
        // conversion would give whole numbers instead.
        std::memcpy(&any, &raw, sizeof any);
        values.push_back(any);
    }
    // The longest %f text of a double is a minus sign, 309 digits, the point and six decimals: 317
    // characters and the terminator, so nothing is cut.
    char expected[400];
    for (double v : values) {
        std::snprintf(expected, sizeof expected, "%f", v);
        std::string got;
        ornapcl::appendFixed6(got, v);
        ASSERT_EQ(got, expected);
    }
}

}  // namespace

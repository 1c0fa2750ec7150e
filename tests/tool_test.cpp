// The orna tool and the bundled samples, run as a user runs them: the tool as
// its own process, its output and exit status, the files and pictures it writes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>
#include <pcl/common/common.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>

#include "ply_builder.h"
#include "test_support.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;
using ornatest::Access;
using ornatest::childEnvironment;
using ornatest::expand;
using ornatest::largeScan;
using ornatest::orna;
using ornatest::Picture;
using ornatest::pointers;
using ornatest::readPng;
using ornatest::runProgram;
using ornatest::statusOf;
using ornatest::ToolRun;
using ornatest::Wrapper;

// Paths relative to a root: the same list is joined to ORNA_SAMPLES_DIR for the committed files
// and to a fresh directory for the generated ones, so the generator has to write the same two
// subdirectories. A sample added to the bundle is compared only once it is named here.
const char* const kSampleFiles[] = {"capture/facade.ply", "capture/facade.REFLECTANCE.ply", "capture/facade.RGB.ply",
                                    "capture/facade.THERMAL.ply", "scan/facade.ptx"};
// 24576 points, a grid of 192 by 128. The number also stands as plain text in this file, in the
// expected message "No puntos leidos: 24576" and in the header of the cut-off layer of the JSON
// test, so a change of the sample grid has to reach those places too.
constexpr int kSamplePoints = 192 * 128;

// The bundled samples copied into `dir`: the tool writes beside the files it is given.
void copySamples(const ornatest::TempDir& dir) {
    // With default options, copying a directory creates the target and copies the files directly
    // inside it, but not the contents of subdirectories. The scan goes into a directory of its
    // own, apart from the capture set, so opening capture/facade.ply finds no PTX file beside it
    // to convert and the set stays at four layers.
    fs::copy(ORNA_SAMPLES_DIR "/capture", dir.path() + "/capture");
    fs::copy(ORNA_SAMPLES_DIR "/scan", dir.path() + "/scan");
}

// The cloud is declared outside the lambda so that it outlives the capture, which here serves only
// to keep the library's messages out of the test's own output. Opening has the same side effects
// as in the tool: a directory with PTX scans beside the base may gain converted files.
std::unique_ptr<Wrapper> openQuietly(const std::string& base) {
    std::unique_ptr<Wrapper> cloud;
    std::string path = base;
    // The constructor takes a writable char pointer, which c_str() on a const string cannot give;
    // hence the local copy of the name and its non-const data().
    ornatest::captureStdout([&] { cloud = std::make_unique<Wrapper>(path.data()); });
    return cloud;
}

// Lines without their "\n"; a "\r" before it stays. A last line without an end still counts, a
// final "\n" adds no empty line, and an empty line in the middle is kept: "a\n\nb\n" gives "a", ""
// and "b". Tests that count or index lines rely on this.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Splits at any run of whitespace, so tabs, repeated blanks and a trailing "\r" vanish. A blank
// line gives an empty vector, which is why callers check the size or use at() before they read a
// column.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The data lines of an ASCII PLY file, split into words.
std::vector<std::vector<std::string>> plyRows(const std::string& path) {
    // The data begins 11 characters after the start of "end_header\n", the length of that text.
    // The file must hold that line with a bare "\n", and its data must be text: a binary payload
    // would be split wherever a byte happens to equal a newline. Rows are not checked against the
    // declared count, so callers compare the two themselves.
    const std::string text = ornatest::readFile(path);
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines(text.substr(text.find("end_header\n") + 11))) rows.push_back(words(line));
    return rows;
}

// On the colour ramp: blue to green (r 0, g + b 255 give or take the truncation),
// green to yellow (g 255, b 0) or yellow to red (r 255, b 0).
bool onRamp(int r, int g, int b) {
    // For example (0, 128, 127) and (0, 127, 127) pass with sums of 255 and 254, (128, 255, 0)
    // passes as green to yellow and (255, 90, 0) as yellow to red. A grey such as (128, 128, 128)
    // fails all three, as does (128, 128, 0), where neither red nor green is full.
    return (r == 0 && g + b >= 254 && g + b <= 255) || (b == 0 && (g == 255 || r == 255));
}

using Rgb = std::array<int, 3>;

// Widens PCL's 8-bit channels to int, so a colour compares directly with values parsed by
// std::stoi, orders in a std::set, and prints as numbers rather than characters when an assertion
// fails.
Rgb colourOf(const pcl::PointXYZRGB& p) { return {p.r, p.g, p.b}; }

// ---------------------------------------------------------------------------
// The samples

TEST(SampleSet, TheGeneratorWritesTheCommittedFilesAgain) {
    // The generator runs into an empty directory, so each file compared must come from this run.
    // The comparison is byte for byte, which requires the generator to be deterministic: a time
    // stamp or an unseeded random number in its output would break it.
    ornatest::TempDir dir;
    const ToolRun run = runProgram(ORNA_MAKE_SAMPLES, {dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : kSampleFiles) {
        const std::string committed = ornatest::readFile(std::string(ORNA_SAMPLES_DIR "/") + name);
        const std::string generated = ornatest::readFile(dir.path() + "/" + name);
        // Guards the comparison below: if both reads came back empty, they would be equal and the
        // test would prove nothing.
        EXPECT_FALSE(committed.empty()) << name;
        EXPECT_EQ(committed.size(), generated.size()) << name;
        // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, which on a difference would
        // print two whole files of 24576 points. The size check before it already gives a short
        // numeric hint.
        EXPECT_TRUE(committed == generated) << name << " differs from what the generator writes now";
    }
}

// Reads the set through the library and the files again by hand, then compares them point by
// point. Index j must mean the same point in every layer and in every decoded list, so the sizes
// are asserted before any loop indexes by j.
TEST(SampleSet, TheLibraryReadsEveryLayerAsTheSamePointsInItsFilesColours) {
    const std::string capture = ORNA_SAMPLES_DIR "/capture/";
    const auto cloud = openQuietly(capture + "facade.ply");
    Wrapper& w = *cloud;
    ASSERT_EQ(w.nmodos(), 4u);
    // The base comes first as XYZ and the companions follow in alphabetical order of their suffix.
    // The queries below answer with indices into this same order, 1 for REFLECTANCE, 2 for RGB and
    // 3 for THERMAL, and with -1 for a kind the set does not have.
    EXPECT_EQ(Access::descripcion(w), (std::vector<std::string>{"XYZ", "REFLECTANCE", "RGB", "THERMAL"}));
    // The queries run under the capture too, so that whatever they print stays out of the test's
    // output. Expectations inside the lambda still count for this test.
    ornatest::captureStdout([&] {
        EXPECT_EQ(w.hayReflectance(), 1);
        EXPECT_EQ(w.hayRGB(), 2);
        EXPECT_EQ(w.hayThermal(), 3);
        EXPECT_EQ(w.hayAcoustic(), -1);
    });
    const auto& layers = Access::nubes(w);
    for (const auto& layer : layers) ASSERT_EQ(layer->size(), static_cast<std::size_t>(kSamplePoints));

    // The colours each file holds, decoded here independently of the library.
    std::vector<Rgb> reflectance, rgb, thermal;
    for (const auto& row : plyRows(capture + "facade.REFLECTANCE.ply")) {
        // The intensity is parsed as a float, multiplied by 255 in double and truncated, not
        // rounded: 0.5 becomes 127.5 and then grey 127. Rounding here would give 128 and count a
        // mismatch, so the sequence of conversions matters as much as the factor.
        const int grey = static_cast<int>(static_cast<double>(std::strtof(row.at(3).c_str(), nullptr)) * 255.0);
        reflectance.push_back({grey, grey, grey});
    }
    for (const auto& row : plyRows(capture + "facade.THERMAL.ply"))
        thermal.push_back({std::stoi(row.at(3)), std::stoi(row.at(4)), std::stoi(row.at(5))});
    const std::string binary = ornatest::readFile(capture + "facade.RGB.ply");
    // Asserts that this sample really is binary, because the loop below reads raw records. It also
    // keeps the sample set exercising the library's binary reader beside the text layers.
    ASSERT_NE(binary.find("format binary_little_endian 1.0\n"), std::string::npos);
    const std::size_t payload = binary.find("end_header\n") + 11;
    // Each record takes 15 bytes: three 4-byte floats and three colour bytes. The payload must be
    // exactly 24576 * 15 = 368640 bytes, which rules out extra properties and trailing data before
    // the fixed offsets below are trusted to line up.
    ASSERT_EQ(binary.size() - payload, static_cast<std::size_t>(kSamplePoints) * 15);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kSamplePoints); ++i) {
        // The colour bytes follow the 12 bytes of x, y and z. They are read as unsigned char,
        // since a plain char may be signed and would turn a channel of 200 into -56.
        const auto* record = reinterpret_cast<const unsigned char*>(binary.data() + payload + 15 * i);
        rgb.push_back({record[12], record[13], record[14]});
    }
    ASSERT_EQ(reflectance.size(), static_cast<std::size_t>(kSamplePoints));
    ASSERT_EQ(thermal.size(), static_cast<std::size_t>(kSamplePoints));

    // One counter per layer, slot 0 shared by moved points and a base that is not grey. Counting
    // and asserting once after the loop keeps a systematic error to a few failures instead of one
    // for each of the 24576 points.
    int mismatches[4] = {0, 0, 0, 0};
    std::set<int> rampSegments;
    for (std::size_t j = 0; j < static_cast<std::size_t>(kSamplePoints); ++j) {
        const auto& p0 = layers[0]->points[j];
        for (std::size_t k = 1; k < 4; ++k) {
            const auto& p = layers[k]->points[j];
            if (p.x != p0.x || p.y != p0.y || p.z != p0.z) ++mismatches[0];
        }
        // The base layer of a capture set is grey.
        if (colourOf(p0) != Rgb{128, 128, 128}) ++mismatches[0];
        // Layer k is compared with the list decoded from the file of that kind, so a library that
        // swapped two companions would show up in two counters even though every position agreed.
        if (colourOf(layers[1]->points[j]) != reflectance[j]) ++mismatches[1];
        if (colourOf(layers[2]->points[j]) != rgb[j]) ++mismatches[2];
        if (colourOf(layers[3]->points[j]) != thermal[j]) ++mismatches[3];
        const Rgb& t = thermal[j];
        EXPECT_TRUE(onRamp(t[0], t[1], t[2])) << "thermal point " << j << " is off the colour ramp";
        // Sorts a ramp colour into its stretch: 0 for blue to green, 1 for green to yellow, 2 for
        // yellow to red. (0, 255, 0) falls in 0, (128, 255, 0) and (255, 255, 0) in 1, and (255,
        // 100, 0) in 2. The order of the tests decides the shared corner colours.
        rampSegments.insert(t[0] == 0 ? 0 : t[1] == 255 ? 1 : 2);
    }
    EXPECT_EQ(mismatches[0], 0) << "points that differ between layers, or a base point not grey";
    EXPECT_EQ(mismatches[1], 0) << "reflectance greys not taken from the Intensity column";
    EXPECT_EQ(mismatches[2], 0) << "binary RGB colours not as written";
    EXPECT_EQ(mismatches[3], 0) << "thermal colours not taken from the colour columns";
    EXPECT_EQ(rampSegments.size(), 3u) << "the temperatures should span cold, mild and warm";
    // The facade's reflectance and photo are not flat: many distinct greys and colours.
    EXPECT_GT(std::set<Rgb>(reflectance.begin(), reflectance.end()).size(), 100u);
    // A lower bound on variety: a photo layer of one flat colour would pass the comparisons above
    // while proving little about how colours are carried over.
    EXPECT_GT(std::set<Rgb>(rgb.begin(), rgb.end()).size(), 100u);
}

// ---------------------------------------------------------------------------
// open

struct TableRow {
    // All columns are kept as printed text, so a comparison also covers how the tool formats them.
    // The kind can be several names joined by commas, or "-" for none.
    std::string index, description, kind, points;
    std::string box;  // "(x, y, z) .. (x, y, z)"
};

// Parses the printed table by skipping its first two lines, the title and the column heads. Other
// lines with fewer than four words are passed over. A line about the shift after the table has
// more words than that and would be taken for a row, so this suits output of sets that were not
// shifted.
std::vector<TableRow> tableRows(const std::string& out) {
    std::vector<TableRow> rows;
    const std::vector<std::string> all = lines(out);
    for (std::size_t i = 2; i < all.size(); ++i) {
        const std::vector<std::string> w = words(all[i]);
        if (w.size() < 4) continue;
        TableRow row{w[0], w[1], w[2], w[3], ""};
        // The box contains blanks, so it is taken as the rest of the line from its first
        // parenthesis instead of as words. This needs descriptions without a parenthesis or a
        // blank, which would also move the word columns.
        const std::size_t open = all[i].find('(');
        if (open != std::string::npos) row.box = all[i].substr(open);
        rows.push_back(row);
    }
    return rows;
}

// The same three decimals as the tool prints, from PCL's minimum and maximum over the layer.
// Comparing the text means the tool's box must come from the same float values, down to the
// rounding of the third decimal.
std::string boxText(const pcl::PointCloud<pcl::PointXYZRGB>& layer) {
    pcl::PointXYZRGB low, high;
    pcl::getMinMax3D(layer, low, high);
    char text[256];
    std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f) .. (%.3f, %.3f, %.3f)", low.x, low.y, low.z, high.x, high.y,
                  high.z);
    return text;
}

// The table the tool should print, from the library's own view of the set.
std::vector<TableRow> expectedRows(const std::string& base) {
    // Opens the set a second time through the library, in this process, so the tool's table is
    // checked against an independent reading rather than against fixed text. The directory must
    // not change between this opening and the tool's run.
    const auto cloud = openQuietly(base);
    Wrapper& w = *cloud;
    const std::array<int, 4> kinds = ornatest::kindQueries(w);
    const char* names[4] = {"rgb", "thermal", "reflectance", "other"};
    std::vector<TableRow> rows;
    for (std::size_t i = 0; i < w.nmodos(); ++i) {
        std::string kind;
        // Each query holds the index of the layer that answers to its kind. For the samples the
        // rgb query gives 2, so layer 2 gets "rgb". A layer that answers to two queries gets both
        // names joined by a comma, in the order of the names array.
        for (int k = 0; k < 4; ++k)
            if (kinds[k] == static_cast<int>(i)) kind += (kind.empty() ? "" : ",") + std::string(names[k]);
        const auto& layer = *Access::nubes(w)[i];
        rows.push_back({std::to_string(i), Access::descripcion(w)[i], kind.empty() ? "-" : kind,
                        std::to_string(layer.size()), boxText(layer)});
    }
    return rows;
}

// The size is asserted first because the loop indexes both lists. An ASSERT in a helper returns
// from the helper alone, so the calling test carries on with its next checks after a failed count.
void expectTable(const std::string& out, const std::vector<TableRow>& expected) {
    const std::vector<TableRow> rows = tableRows(out);
    ASSERT_EQ(rows.size(), expected.size()) << out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].index, expected[i].index) << out;
        EXPECT_EQ(rows[i].description, expected[i].description) << out;
        EXPECT_EQ(rows[i].kind, expected[i].kind) << out;
        EXPECT_EQ(rows[i].points, expected[i].points) << out;
        EXPECT_EQ(rows[i].box, expected[i].box) << out;
    }
}

// Runs the same opening twice, with and without the library's messages. The expected rows are
// taken before the tool runs, and the path with the tool must print the same table whether or not
// it is quiet.
TEST(ToolOpen, PrintsTheLibrarysLayersWithItsMessagesOnStandardErrorOrNone) {
    ornatest::TempDir dir;
    copySamples(dir);
    const std::string base = dir.path() + "/capture/facade.ply";
    const std::vector<TableRow> expected = expectedRows(base);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(expected[3].points, std::to_string(kSamplePoints));

    const ToolRun loud = orna({"open", base});
    EXPECT_EQ(loud.status, 0) << loud.err;
    expectTable(loud.out, expected);
    // The whole first line is compared, including the path exactly as it was given and the plural
    // "layers".
    EXPECT_EQ(lines(loud.out).at(0), "capture set " + base + ": 4 layers");
    EXPECT_NE(loud.err.find("Cargando fichero: "), std::string::npos) << "the library's own messages are shown";
    EXPECT_NE(loud.err.find("No puntos leidos: 24576"), std::string::npos);
    // Scripts read the table from standard output, so a single library message there would break
    // them. The check looks for the start of the library's loading message.
    EXPECT_EQ(loud.out.find("Cargando"), std::string::npos) << "standard output holds the table only";

    const ToolRun quiet = orna({"--quiet", "open", base});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, loud.out);
    EXPECT_EQ(quiet.err, "");
}

// An ASCII layer of these data lines, declaring as many.
std::string ply(const std::vector<std::string>& points, bool colour = true) {
    // The header declares as many vertices as there are lines, so the two agree by construction.
    // The caller has to match the flag to the data: six values a line with colour, three without.
    // Files meant to be cut off are built with PlyBuilder directly.
    ornatest::PlyBuilder file;
    file.element("vertex", points.size()).properties(colour ? ornatest::kPlyXyzRgb : ornatest::kPlyXyz);
    for (const std::string& p : points) file.data(p + "\n");
    return file.str();
}

// The tool's warnings on standard error: "orna: warning: " lines.
std::vector<std::string> warningsIn(const std::string& err) {
    // Calling rfind with position 0 and comparing with 0 is a prefix test that looks at no other
    // place in the line. The 15 dropped characters are the length of "orna: warning: ", so callers
    // compare the message alone.
    std::vector<std::string> out;
    for (const std::string& line : lines(err))
        if (line.rfind("orna: warning: ", 0) == 0) out.push_back(line.substr(15));
    return out;
}

// Layers of different sizes, companions in any letter case, a file of another
// set, and a PTX scan: the opener converts it into a companion, which is a
// layer from the next opening on. Each layer whose count is not the base's is
// named in a warning that leaves the exit status alone.
TEST(ToolOpen, CountsEachLayerFromTheLayersAndWarnsOfCountsUnlikeTheBases) {
    // The set is opened twice by the same loop. The layer counts are chosen unlike the base's 3 in
    // every companion, including one of a single point, so each of them must give its own warning.
    ornatest::TempDir dir;
    const std::string base = dir.write("scan.ply", ply({"0 0 0", "1 0 0", "2 0 0"}, false));
    dir.write("scan.thermal.ply", ply({"0 0 0 0 0 255", "5 5 5 255 0 0"}));
    dir.write("Scan.Rgb.ply", ply({"0 0 0 1 2 3", "1 0 0 1 2 3", "2 0 0 1 2 3", "3 0 0 1 2 3"}));
    dir.write("scan.OTHER.ply", ply({"7 7 7 1 1 1"}));
    dir.write("other.RGB.ply", ply({"9 9 9 1 1 1"}));
    // A PTX scan starts with ten header lines: columns, rows, the station, its three axes and a
    // 4x4 matrix, here the identity. Then come columns times rows lines of x, y, z and intensity,
    // 1 * 5 here, which gives the box of the PTX row below.
    const std::string scan = dir.write("scan.ptx",
                                       "1\n5\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
                                       "0 0 -1 0.1\n0 0 1 0.2\n0 1 0 0.3\n1 0 0 0.4\n0 2 0 0.5\n");
    using Row = std::array<std::string, 4>;  // description, kind, points, box
    // The rows in the order the layers must appear in: the base, then the descriptions
    // alphabetically, whatever the letter case of the file names. That order places PTX between
    // OTHER and RGB and moves the later indices up by one in the second opening.
    const Row xyz{"XYZ", "-", "3", "(0.000, 0.000, 0.000) .. (2.000, 0.000, 0.000)"};
    const Row other{"OTHER", "other", "1", "(7.000, 7.000, 7.000) .. (7.000, 7.000, 7.000)"};
    const Row ptx{"PTX", "-", "5", "(0.000, 0.000, -1.000) .. (1.000, 2.000, 1.000)"};
    const Row rgb{"RGB", "rgb", "4", "(0.000, 0.000, 0.000) .. (3.000, 0.000, 0.000)"};
    const Row thermal{"THERMAL", "thermal", "2", "(0.000, 0.000, 0.000) .. (5.000, 5.000, 5.000)"};

    // The first pass expects four layers and the second five, so the passes depend on each other:
    // the companion the second one finds is the file that the first one wrote. Swapping the two
    // expectations, or clearing the directory between them, would break the test.
    bool first = true;
    for (const std::vector<Row>& want :
         {std::vector<Row>{xyz, other, rgb, thermal}, std::vector<Row>{xyz, other, ptx, rgb, thermal}}) {
        const ToolRun run = orna({"open", base});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<TableRow> rows = tableRows(run.out);
        ASSERT_EQ(rows.size(), want.size()) << run.out;
        std::vector<std::string> expectedWarnings;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ((Row{rows[i].description, rows[i].kind, rows[i].points, rows[i].box}), want[i]) << run.out;
            // The base is not measured against itself, hence the start at 1. The wording follows
            // the count: the layer OTHER "has 1 point", the others have "points".
            if (i > 0)
                expectedWarnings.push_back("layer " + std::to_string(i) + " (" + want[i][0] + ") has " + want[i][2] +
                                           (want[i][2] == "1" ? " point" : " points") +
                                           ", the base layer 3: they cannot hold the same points");
        }
        // The lists must be equal, not merely contain each other, so an extra warning fails as
        // well as a missing one, and the warnings must come in layer order.
        EXPECT_EQ(warningsIn(run.err), expectedWarnings) << run.err;
        // The first opening converts the scan, and says so; the next keeps the output, newer than the scan.
        const std::string announced = "orna: converting '" + scan + "' into '" + scan + ".ply'\n";
        if (first) EXPECT_NE(run.err.find(announced), std::string::npos) << run.err;
        else EXPECT_EQ(run.err.find("orna: converting"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::exists(scan + ".ply"));
        first = false;
    }
}

// A surveyor's own conversion beside a set (with --rgb, say) survives an
// opening with --no-convert, and a plain one while it is newer than the scan;
// --reconvert rewrites it, and names it.
TEST(ToolOpen, NoConvertLeavesTheConvertedScansAsTheyAre) {
    // Four openings over one directory, each building on the state the last one left: kept with
    // --no-convert, kept because it is up to date, then rewritten twice with --reconvert.
    ornatest::TempDir dir;
    const std::string base = dir.write("site.ply", ply({"0 0 0 9 9 9", "1 0 0 9 9 9"}));
    const std::string scan = dir.write("site.ptx",
                                       "1\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
                                       "0 0 1 0.1 10 20 30\n0 1 0 0.9 40 50 60\n");
    // The surveyor's file carries the scan's own colours, while a plain conversion colours by
    // intensity. The two therefore differ in their bytes, which is what lets the comparisons below
    // tell a kept file from a rewritten one.
    const std::string own = ply({"0 0 1 10 20 30", "0 1 0 40 50 60"});
    // Written after the scan, so its time is not older than the scan's. The plain opening further
    // down keeps it for that reason.
    dir.write("site.ptx.ply", own);

    const ToolRun kept = orna({"open", "--no-convert", base});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(ornatest::readFile(scan + ".ply"), own);
    EXPECT_EQ(kept.err.find("orna: converting"), std::string::npos) << kept.err;
    EXPECT_EQ(kept.err.find("Fichero out:"), std::string::npos) << "the library converted nothing either";
    // The kept file still counts as a companion: leaving the scan unconverted does not leave its
    // earlier output out of the set.
    ASSERT_EQ(tableRows(kept.out).size(), 2u) << kept.out;
    EXPECT_EQ(tableRows(kept.out)[1].description, "PTX");

    const ToolRun plain = orna({"--quiet", "open", base});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(ornatest::readFile(scan + ".ply"), own);

    const ToolRun loud = orna({"open", "--reconvert", base});
    EXPECT_EQ(loud.status, 0) << loud.err;
    EXPECT_NE(loud.err.find("orna: converting '" + scan + "' into '" + scan +
                            ".ply', which is rewritten (--no-convert keeps it)\n"),
              std::string::npos)
        << loud.err;
    // Puts the surveyor's file back before the quiet run. The loud run has already rewritten it,
    // so without this step the inequality below would hold even if the quiet run had converted
    // nothing.
    dir.write("site.ptx.ply", own);
    const ToolRun rewritten = orna({"--quiet", "open", "--reconvert", base});
    EXPECT_EQ(rewritten.status, 0) << rewritten.err;
    EXPECT_NE(ornatest::readFile(scan + ".ply"), own);
    EXPECT_EQ(rewritten.err, "") << "--quiet hides the conversion line too";
}

// --json: every fact of each layer, checked against the files' own headers
// and PCL's view of the library's layers, on the samples and a cut-off layer.
TEST(ToolOpen, JsonGivesEachLayersFileFactsAndBox) {
    // Checks the JSON document against three sources: the files' header text, the library's own
    // layers, and fixed lists of names and kinds. The extra layer CUT gives a case where declared
    // and present points differ.
    ornatest::TempDir dir;
    copySamples(dir);
    const std::string capture = dir.path() + "/capture/";
    // Declares the samples' full 24576 vertices but holds two records. Because the declared number
    // equals the base's, the interesting fact is the shortfall in the file, and the name sorts the
    // layer to index 1, which the checks at the end rely on.
    dir.write("capture/facade.CUT.ply", ornatest::PlyBuilder()
                                            .element("vertex", 24576)
                                            .properties(ornatest::kPlyXyzRgb)
                                            .record(1, 2, 3, 4, 5, 6)
                                            .record(-1, -2, -3, 4, 5, 6)
                                            .str());
    const std::string base = capture + "facade.ply";
    const ToolRun run = orna({"--quiet", "open", "--json", base});
    ASSERT_EQ(run.status, 0) << run.err;

    Json::Value doc;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(run.out);
    ASSERT_TRUE(Json::parseFromStream(builder, in, &doc, &errors)) << errors << run.out;
    EXPECT_EQ(doc["set"].asString(), base);
    const Json::Value& layers = doc["layers"];
    // The base first, then the companions by name. The kinds are the document's own words, which
    // differ from the table's: the base is "geometry" here but "-" in the table.
    const std::vector<std::string> names{"facade.ply", "facade.CUT.ply", "facade.REFLECTANCE.ply", "facade.RGB.ply",
                                         "facade.THERMAL.ply"};
    const std::vector<std::string> kinds{"geometry", "custom", "reflectance", "rgb", "thermal"};
    ASSERT_EQ(layers.size(), names.size()) << run.out;

    // Opened after the tool has run, on the same files, so the loop can set the document's entry i
    // beside the library's layer i.
    const auto cloud = openQuietly(base);
    for (Json::ArrayIndex i = 0; i < layers.size(); ++i) {
        const Json::Value& l = layers[i];
        const std::string file = capture + names[i];
        const std::string text = ornatest::readFile(file);
        // Header text up to but not including "end_header", taken from the raw file. This works
        // for the binary sample as well, since a PLY header is text in either format.
        const std::string header = text.substr(0, text.find("end_header\n"));
        EXPECT_EQ(l["index"].asUInt(), i);
        EXPECT_EQ(l["file"].asString(), file);
        EXPECT_EQ(l["kind"].asString(), kinds[i]);
        EXPECT_EQ(l["description"].asString(), Access::descripcion(*cloud)[i]);
        const auto& points = *Access::nubes(*cloud)[i];
        EXPECT_EQ(l["points"].asInt64(), static_cast<std::int64_t>(points.size()));
        // The number starts 15 characters after the start of "element vertex ", and std::stoll
        // stops at the line end. For the cut-off layer this is the declared 24576, not the two
        // records present.
        EXPECT_EQ(l["declaredPoints"].asInt64(), std::stoll(header.substr(header.find("element vertex ") + 15)));
        // Takes the second word of the header's second line, "ascii" from "format ascii 1.0" for
        // instance. The files used here must therefore have their format line directly after
        // "ply", with no comment between.
        EXPECT_EQ(l["format"].asString(), words(lines(header).at(1)).at(1));
        std::vector<std::string> declared, given;
        for (const std::string& line : lines(header))
            if (line.rfind("property ", 0) == 0) declared.push_back(line.substr(9));
        // Type and name are joined again as the header writes them, "float x" for example, so both
        // the order and the spelling of the types must survive the tool's parsing.
        for (const Json::Value& p : l["properties"]) given.push_back(p["type"].asString() + " " + p["name"].asString());
        EXPECT_EQ(given, declared);
        pcl::PointXYZRGB low, high;
        pcl::getMinMax3D(points, low, high);
        const Json::Value& box = l["boundingBox"];
        // Compared for exact equality as floats, so the document has to print enough digits for
        // each value to read back as the same float; rounding to three decimals as in the table
        // would not do.
        const float want[6] = {low.x, low.y, low.z, high.x, high.y, high.z};
        for (Json::ArrayIndex a = 0; a < 3; ++a) {
            EXPECT_EQ(box["min"][a].asFloat(), want[a]) << "layer " << i << " axis " << a;
            EXPECT_EQ(box["max"][a].asFloat(), want[3 + a]) << "layer " << i << " axis " << a;
            EXPECT_EQ(l["shift"][a].asDouble(), 0.0) << "the samples need no shift";
        }
    }
    // The cut-off layer: the lines it holds, and a warning (also in the document).
    EXPECT_EQ(layers[1]["pointsRead"].asInt64(), 2);
    EXPECT_EQ(layers[0]["pointsRead"].asInt64(), kSamplePoints);
    // Only the first warning is compared by its text, while the document must list as many as were
    // printed. Both outputs have to come from the same set of warnings for the counts to agree.
    const std::vector<std::string> warned = warningsIn(run.err);
    ASSERT_FALSE(warned.empty()) << run.err;
    EXPECT_NE(warned[0].find("'" + capture + "facade.CUT.ply' declares 24576 vertices but holds 2"), std::string::npos)
        << run.err;
    EXPECT_EQ(doc["warnings"].size(), warned.size());
}

// Survey coordinates: --json gives each layer's shift, and its box plus the
// shift is the file's own box to the millimetre; without a shift it is not.
TEST(ToolOpen, JsonGivesTheShiftThatTakesTheBoxBackToTheFiles) {
    ornatest::TempDir dir;
    // Doubles in binary, because the coordinates need more digits than a float holds and a text
    // file would bring its own rounding into a test of millimetres.
    ornatest::PlyBuilder file(ornatest::PlyEncoding::binaryLittleEndian);
    file.element("vertex", 1000).properties({"double x", "double y", "double z"});
    // x and y grow with i while z falls, so the low corner takes x and y from the first point and
    // z from the last. The corners below are computed with the same expressions, 431.66 - 0.0005 *
    // 999 = 431.1605 for the low z.
    for (int i = 0; i < 1000; ++i) file.record(500000.01 + 0.0371 * i, 7651900.2 + 0.001 * i, 431.66 - 0.0005 * i);
    const std::string base = dir.write("site.ply", file.str());
    dir.write("site.RGB.ply", file.str());
    const double low[3] = {500000.01, 7651900.2, 431.66 - 0.0005 * 999};
    const double high[3] = {500000.01 + 0.0371 * 999, 7651900.2 + 0.001 * 999, 431.66};
    for (const char* shift : {"auto", "none"}) {
        const ToolRun run = orna({"-q", "open", "--json", "--shift", shift, base});
        ASSERT_EQ(run.status, 0) << run.err;
        Json::Value doc;
        std::istringstream in(run.out);
        std::string errors;
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &doc, &errors)) << errors << run.out;
        ASSERT_EQ(doc["layers"].size(), 2u);
        const bool automatic = std::string(shift) == "auto";
        // The automatic shift is zero on the z axis, whose values are small. In y it lies above
        // the data: 7651900.2 less 7652000 is -99.8, a small number that a float holds to about a
        // hundredth of a millimetre.
        const double expected[3] = {automatic ? 500000.0 : 0.0, automatic ? 7652000.0 : 0.0, 0.0};
        // The largest error over both layers, both corners and the three axes. Without a shift,
        // floats near 7.65 million step by 0.5, so 7651900.2 is held as 7651900.0 and the error is
        // 0.2, above the 0.1 asked for; with it, the error stays under a millimetre.
        double worst = 0.0;
        for (const Json::Value& layer : doc["layers"])
            for (Json::ArrayIndex a = 0; a < 3; ++a) {
                EXPECT_EQ(layer["shift"][a].asDouble(), expected[a]) << shift << " axis " << a;
                const double s = layer["shift"][a].asDouble();
                worst = std::max({worst, std::fabs(layer["boundingBox"]["min"][a].asDouble() + s - low[a]),
                                  std::fabs(layer["boundingBox"]["max"][a].asDouble() + s - high[a])});
            }
        if (automatic) EXPECT_LE(worst, 1e-3) << run.out;
        else EXPECT_GT(worst, 0.1) << run.out;
        // One warning is expected for the set without a shift although both layers hold the same
        // large coordinates, so the tool does not repeat it for the second layer.
        EXPECT_EQ(doc["warnings"].size(), automatic ? 0u : 1u) << run.out;
    }
}

// Real files from other programs: a set of three unlike point counts opens
// with a warning per layer unlike the base.
TEST(ToolOpen, RealFilesOfUnlikeCountsWarn) {
    // The macro declares the variable it is given, the directory of the shared fixtures, which the
    // copies below are taken from.
    ORNA_REQUIRE_SHARED_FIXTURES(fixtures);
    ornatest::TempDir dir;
    // Three unrelated meshes become one capture set merely by their new names: set.ply is the base
    // and set.BRAIN.ply and set.ZIPPER.ply are its companions. The copies also keep the fixture
    // directory free of anything the tool might write.
    fs::copy(fixtures + "/ply/easy3d_bunny.ply", dir.path() + "/set.ply");
    fs::copy(fixtures + "/ply/meshlab_brain.ply", dir.path() + "/set.BRAIN.ply");
    fs::copy(fixtures + "/ply/stanford_bun_zipper_res4.ply", dir.path() + "/set.ZIPPER.ply");
    const ToolRun set = orna({"--quiet", "open", dir.path() + "/set.ply"});
    EXPECT_EQ(set.status, 0) << set.err;
    const std::vector<TableRow> rows = tableRows(set.out);
    ASSERT_EQ(rows.size(), 3u) << set.out << set.err;
    // The vertex counts of the three files, fixed here as numbers, so this also checks that each
    // file was read in full rather than only that the counts differ.
    EXPECT_EQ((std::vector<std::string>{rows[0].points, rows[1].points, rows[2].points}),
              (std::vector<std::string>{"15447", "18844", "453"}));
    EXPECT_EQ(warningsIn(set.err),
              (std::vector<std::string>{
                  "layer 1 (BRAIN) has 18844 points, the base layer 15447: they cannot hold the same points",
                  "layer 2 (ZIPPER) has 453 points, the base layer 15447: they cannot hold the same points"}));
}

// Real files with an intensity of another name shade a REFLECTANCE layer; one
// with colours only gets a warning that it shows no reflectance.
TEST(ToolOpen, RealIntensityFilesShadeTheirReflectanceLayer) {
    // The same file serves as base and as REFLECTANCE layer in each set, so the point counts agree
    // and no warning about counts can mix with the one about intensity.
    ORNA_REQUIRE_FIXTURE(colours, "ply/cgal_colors.ply");
    ORNA_REQUIRE_FIXTURE(points, "ply/assimp_points.ply");
    ornatest::TempDir dir;
    fs::copy(colours, dir.path() + "/cgal.ply");
    fs::copy(colours, dir.path() + "/cgal.REFLECTANCE.ply");
    fs::copy(points, dir.path() + "/pts.ply");
    fs::copy(points, dir.path() + "/pts.REFLECTANCE.ply");
    const ToolRun shaded = orna({"--quiet", "open", dir.path() + "/cgal.ply"});
    EXPECT_EQ(shaded.status, 0) << shaded.err;
    // Completely empty standard error shows that the intensity property was recognised under its
    // own name; a failure to find it would print the warning that the second set expects.
    EXPECT_EQ(shaded.err, "");
    const ToolRun flat = orna({"--quiet", "open", dir.path() + "/pts.ply"});
    EXPECT_EQ(flat.status, 0) << flat.err;
    EXPECT_EQ(warningsIn(flat.err), (std::vector<std::string>{"layer 1 (REFLECTANCE): '" + dir.path() +
                                                              "/pts.REFLECTANCE.ply' has no intensity property, so "
                                                              "the layer shows no reflectance"}));
}

// A real PLY with no vertex element, or "ply " as its first line, gets the right word.
TEST(ToolOpen, RealFilesWithOddHeadersGetTheirOwnMessages) {
    // Two headers at the edge of what counts as PLY: one is a PLY file that has nothing to show
    // and fails, the other has a blank after "ply" and must open like any other.
    ORNA_REQUIRE_FIXTURE(noVertex, "ply/pdal_no_vertex.ply");
    ORNA_REQUIRE_FIXTURE(simpleText, "ply/pdal_simple_text.ply");
    ornatest::TempDir dir;
    const ToolRun none = orna({"open", noVertex});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("pdal_no_vertex.ply' is a PLY file without a vertex element"), std::string::npos)
        << none.err;
    fs::copy(simpleText, dir.path() + "/text.ply");
    const ToolRun spaced = orna({"--quiet", "open", dir.path() + "/text.ply"});
    EXPECT_EQ(spaced.status, 0) << spaced.err;
    EXPECT_NE(spaced.out.find(": 1 layer\n"), std::string::npos) << spaced.out;
    ASSERT_EQ(tableRows(spaced.out).size(), 1u);
    EXPECT_EQ(tableRows(spaced.out)[0].points, "3");
}

// A relative path gets "./" where the library's naming rules find no directory
// before its first ".ply", so that the library opens it: a bare name, or one
// whose only directory comes after a ".ply" of its own. The path keeps its
// spelling otherwise.
TEST(ToolOpen, RelativePathsGetTheDirectoryTheLibrarysNamingRulesAskFor) {
    ornatest::TempDir dir;
    // A directory whose own name contains ".ply", for the case in which the first ".ply" in the
    // path comes before the first slash. The other directory, sub, is the ordinary case where
    // nothing needs adding.
    ASSERT_EQ(::mkdir((dir.path() + "/sets.ply").c_str(), 0755), 0);
    dir.write("bare.ply", ply({"0 0 0 1 2 3"}));
    dir.write("sets.ply/base.ply", ply({"0 0 0 1 2 3", "1 1 1 4 5 6"}));
    ::mkdir((dir.path() + "/sub").c_str(), 0755);
    dir.write("sub/set.ply", ply({"0 0 0 1 2 3"}));
    // The third case includes the words before the path on purpose. Searching for "sub/set.ply: 1
    // layer" alone would also match "./sub/set.ply", and so could not show that this path was left
    // as it was.
    const struct {
        const char* operand;
        const char* shown;
    } cases[] = {{"bare.ply", "./bare.ply: 1 layer"},
                 {"sets.ply/base.ply", "./sets.ply/base.ply: 1 layer"},
                 {"sub/set.ply", "capture set sub/set.ply: 1 layer"}};
    for (const auto& c : cases) {
        // A relative path needs a working directory, which the shell changes in the child so that
        // the test process stays where it is. The word "sh" fills $0, and exec replaces the shell
        // with the tool, so the status seen is the tool's own.
        const ToolRun run = runProgram(
            "/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" -q open \"$3\"", "sh", dir.path(), ORNA_TOOL, c.operand});
        EXPECT_EQ(run.status, 0) << c.operand << ": " << run.err;
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
    }
}

// A set whose directory cannot be listed loads its base alone: the opener's
// report says why, as a warning (in the JSON too), and the set still opens.
// Backslashes alone are cut at the last one: "p\s.ply" lists a directory "p"
// that is not there.
TEST(ToolOpen, ADirectoryThatCannotBeListedIsWarnedOf) {
    ornatest::TempDir dir;
    // The backslash is an ordinary character of the file name here, since POSIX paths separate at
    // slashes alone. The companion beside it would normally make a second layer; the expected "1
    // layer" shows that it was not found.
    dir.write("p\\s.ply", ply({"0 0 0 1 2 3"}));
    dir.write("p\\s.rgb.ply", ply({"0 0 0 1 2 3"}));
    const std::string warned =
        "orna: warning: the directory 'p' cannot be listed: No such file or directory; the base file was read alone\n";
    // The last argument stands unquoted in the shell text, so the empty string disappears from the
    // command line. In quotes it would reach the tool as an extra empty operand and turn the run
    // into a usage error.
    for (const char* json : {"", "--json"}) {
        const ToolRun run = runProgram("/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" -q open \"$3\" $4", "sh", dir.path(),
                                                   ORNA_TOOL, "p\\s.ply", json});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, warned);
        // The first character of the option tells the two runs apart. The JSON form must carry the
        // warning in its list, while the text form must show the file name with its backslash
        // doubled.
        EXPECT_NE(run.out.find(*json ? "\"warnings\": [\"the directory 'p' cannot be listed" : "p\\\\s.ply: 1 layer\n"),
                  std::string::npos)
            << run.out;
    }
}

// ---------------------------------------------------------------------------
// Every command, run as a shell runs it: one table

struct RunCase {
    // Becomes the last part of the generated test's name, so it must be unique in the table and
    // consist of letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's directory
    int status;
    std::vector<std::string> outHas;  // "@" likewise
    std::vector<std::string> errHas;
    // Texts that must not appear on standard error, such as a second and misleading reason beside
    // the right one. Like the other lists these are plain substrings, not patterns.
    std::vector<std::string> errLacks;
};
// GoogleTest finds this by the type of its argument and uses it to describe a failing case.
// Without it the parameter would be printed as a dump of its bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> expandAll(const std::vector<std::string>& texts, const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& text : texts) out.push_back(expand(text, dir));
    return out;
}

// Each text on standard output, or on standard error, or not on standard error; "@" expanded.
void expectPrinted(const ToolRun& run, const std::string& dir, const std::vector<std::string>& outHas,
                   const std::vector<std::string>& errHas, const std::vector<std::string>& errLacks) {
    // The failure message quotes the text with its "@" as the table writes it, so that it can be
    // searched for there, followed by the whole stream. Checks are EXPECTs, so one run reports
    // every text that is missing.
    for (const std::string& m : outHas)
        EXPECT_NE(run.out.find(expand(m, dir)), std::string::npos) << "no '" << m << "' in:\n" << run.out;
    for (const std::string& m : errHas)
        EXPECT_NE(run.err.find(expand(m, dir)), std::string::npos) << "no '" << m << "' in:\n" << run.err;
    for (const std::string& m : errLacks)
        EXPECT_EQ(run.err.find(expand(m, dir)), std::string::npos) << "'" << m << "' in:\n" << run.err;
}

// One column and five rows, an identity matrix and no colour columns. The lines are complete up to
// the last newline, and tests compare converted files of this scan with one another, so each of
// them must use the same text.
const std::string kScan1x5 =
    "1\n5\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
    "0 0 -1 0.1\n0 0 1 0.2\n0 1 0 0.3\n1 0 0 0.4\n0 2 0 0.5\n";

// The files every case can name.
void writeRunFixtures(const ornatest::TempDir& dir) {
    // Each case gets the full collection in a directory of its own. A base picks up every file
    // that shares its stem, so a new fixture must not be named like a companion of another by
    // accident: "mixed.ply" with "mixed.rgb.ply" and "scan.ply" with "scan.ptx" are paired on
    // purpose.
    dir.write("notes.txt", "1 2 3\n");
    dir.write("fake.ply", "solid cube\nfacet normal 0 0 1\n");
    dir.write("empty.ply", ply({}));
    dir.write("zero.ply", "");
    // With false as its second argument the builder leaves the opening of the header to the
    // caller, who writes "ply " with its trailing blank and the format line by hand. The same is
    // done below for a first line that ends in a blank, a tab and a carriage return.
    ornatest::PlyBuilder noVertex(ornatest::PlyEncoding::ascii, false);
    dir.write("novertex.ply", noVertex.line("ply ").line("format ascii 1.0").str());
    ornatest::PlyBuilder blank(ornatest::PlyEncoding::ascii, false);
    blank.line("ply \t\r").line("format ascii 1.0").element("vertex", 1).properties(ornatest::kPlyXyz).record(1, 2, 3);
    dir.write("blank.ply", blank.str());
    dir.write("table.PLY", ply({"0 0 0 1 1 1"}));
    ornatest::PlyBuilder cut;
    dir.write("cut.ply", cut.element("vertex", 5).properties(ornatest::kPlyXyz).record(0, 0, 0).record(1, 1, 1).str());
    dir.write("mixed.ply", ply({"0 0 0", "1 0 0", "2 0 0"}, false));
    dir.write("mixed.rgb.ply", ply({"0 0 0 1 2 3", "1 0 0 1 2 3", "2 0 0 1 2 3", "3 0 0 1 2 3"}));
    // From 8192 up to 16384 neighbouring floats are 2^-10 = 0.0009765625 apart, the 0.977 mm the
    // expected warning names. The file stays far below survey coordinates, so it tests the warning
    // without the automatic shift.
    dir.write("far.ply", ply({"0 0 0", "9000.5 -20 3"}, false));
    // Both points lie near one another, so a single shift makes them small: 7651900.5 less 7652000
    // is -99.5. In wide.ply the second x is 20 km from the first, so one shift leaves 20000, where
    // floats still step by 1.95 mm.
    dir.write("utm.ply", ply({"500000.25 7651900.5 431.66", "500000.5 7651900.75 431.7"}, false));
    dir.write("wide.ply", ply({"500000.25 7651900.5 431.66", "520000 7651900.75 431.7"}, false));
    dir.write("scan.ply", ply({"0 0 0"}, false));
    dir.write("scan.ptx", kScan1x5);
    // Cuts the scan just before its fourth point line. The header goes on declaring five points
    // while three remain, and the cut falls on a line boundary, so the last line that stays is
    // whole.
    dir.write("short.ptx", kScan1x5.substr(0, kScan1x5.rfind("1 0 0 0.4")));
    // Property types: a base the reader cannot lay out, and a set of the new types with such a companion.
    const auto binary = [](const std::vector<std::string>& properties) {
        // A binary header of three vertices with the given properties; the caller appends exactly
        // three records in the same layout, either value by value or as raw bytes.
        ornatest::PlyBuilder file(ornatest::PlyEncoding::binaryLittleEndian);
        file.element("vertex", 3).properties(properties);
        return file;
    };
    // Three records of 28 bytes, 12 for the floats and 16 for the int128, make the 84 bytes. The
    // file is complete, so the message has to name the unknown type and must not claim that the
    // file is cut off.
    dir.write("int128.ply", binary({"float x", "float y", "float z", "int128 id"}).data(std::string(84, '\1')).str());
    // A base whose extra properties have types the reader does know the width of. If it took a
    // wrong size for bool or int64, the second and third positions would be read from the wrong
    // bytes and the box in the expected table would change.
    dir.write("typed.ply", binary({"float x", "float y", "float z", "bool valid", "int64 stamp"})
                               .record(0, 0, 0, 1, -5)
                               .record(1, 0, 0, 0, 7)
                               .record(2, 0, 0, 1, 9)
                               .str());
    dir.write("typed.rgb.ply",
              binary({"float x", "float y", "float z", "int128 id"}).data(std::string(84, '\1')).str());
    // REFLECTANCE layers with no intensity, and with one of another name.
    dir.write("shade.ply", ply({"0 0 0", "1 0 0"}, false));
    // Colours but no intensity, which is the case for the warning. The set "raw" below has an
    // intensity named scalar_Intensity with values beyond 1, and must open without one.
    dir.write("shade.REFLECTANCE.ply", ply({"0 0 0 1 2 3", "1 0 0 4 5 6"}));
    dir.write("raw.ply", ply({"0 0 0", "1 0 0"}, false));
    ornatest::PlyBuilder raw;
    raw.element("vertex", 2).properties({"float x", "float y", "float z", "float scalar_Intensity"});
    dir.write("raw.REFLECTANCE.ply", raw.record(0, 0, 0, 120).record(1, 0, 0, 3000).str());
    ::mkdir((dir.path() + "/noscans").c_str(), 0755);
    ::mkfifo((dir.path() + "/fifo.ply").c_str(), 0644);
    ::mkfifo((dir.path() + "/fifo.ptx").c_str(), 0644);
}

class ToolRuns : public ::testing::TestWithParam<RunCase> {};

// Every case has a new directory because the tool writes beside the files it is given: a
// conversion left over from one case would add a layer to the next.
TEST_P(ToolRuns, ExitWithTheirStatusAndPrintWhatTheyMust) {
    const RunCase& c = GetParam();
    ornatest::TempDir dir;
    writeRunFixtures(dir);
    const std::vector<std::string> args = expandAll(c.args, dir.path());
    // A terminal type that asks for colours: none may reach a file all the same.
    const ToolRun run = orna(args, {false, true, {"TERM=xterm-256color"}});
    EXPECT_EQ(run.status, c.status) << run.err;
    expectPrinted(run, dir.path(), c.outHas, c.errHas, c.errLacks);
    // An escape character would start a colour sequence. It may not come from a file name either,
    // which the case of a name with control characters checks by expecting the character spelled
    // out as "\e".
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    // Quiet: the tool's own lines only, and a failure in one of them.
    const bool quietRun = std::find(args.begin(), args.end(), "-q") != args.end() ||
                          std::find(args.begin(), args.end(), "--quiet") != args.end();
    if (quietRun) {
        // In a quiet run each line of standard error must be the tool's own or the hint to try
        // --help. A line with the tool's prefix that is not a warning counts as a failure: there
        // must be exactly one when the run fails and none when it succeeds, so no progress line
        // can slip through.
        int failures = 0;
        for (const std::string& line : lines(run.err)) {
            EXPECT_TRUE(line.rfind("orna: ", 0) == 0 || line == "Try 'orna --help'.") << line;
            failures += line.rfind("orna: ", 0) == 0 && line.rfind("orna: warning: ", 0) != 0;
        }
        EXPECT_EQ(failures, c.status == 0 ? 0 : 1) << run.err;
    }
}

// Exit status 0 stands for success, warnings included, 1 for a file that cannot be used or
// written, 2 for a usage error and 3 for a missing display. Many usage cases name files such as
// a.ply that do not exist: they must still end with 2, which shows that the command line is judged
// before any file is looked at. Texts are matched as substrings, so a longer expected text is a
// stricter case, and the table widths in some of them are part of the check.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolRuns,
    ::testing::Values(
        // open: files our checks refuse, each with its own reason
        RunCase{
            "missing_base", {"open", "@/missing.ply"}, 1, {}, {"'@/missing.ply' does not exist"}, {"ERROR el fichero"}},
        RunCase{"text_file_as_base", {"open", "@/notes.txt"}, 1, {}, {"'@/notes.txt' is not a PLY file"}, {}},
        RunCase{"ply_name_without_ply_content",
                {"open", "@/fake.ply"},
                1,
                {},
                {"'@/fake.ply' is not a PLY file: its first line is not \"ply\""},
                {}},
        RunCase{"directory_as_base", {"open", "@"}, 1, {}, {"'@' is a directory"}, {}},
        RunCase{"empty_file", {"-q", "open", "@/zero.ply"}, 1, {}, {"'@/zero.ply' is empty"}, {"first line"}},
        RunCase{"no_vertex_element",
                {"-q", "open", "@/novertex.ply"},
                1,
                {},
                {"'@/novertex.ply' is a PLY file without a vertex element"},
                {"first line"}},
        RunCase{"fifo_base_does_not_hang", {"open", "@/fifo.ply"}, 1, {}, {"'@/fifo.ply' is a FIFO, not a file"}, {}},
        RunCase{"name_with_control_characters",
                {"open", "@/gone\x1b[2J\n.ply"},
                1,
                {},
                {"'@/gone\\e[2J\\n.ply' does not exist"},
                {}},
        // open: sets that load
        RunCase{"blanks_and_cr_after_ply",
                {"-q", "open", "@/blank.ply"},
                0,
                {"capture set @/blank.ply: 1 layer\n"},
                {},
                {}},
        RunCase{
            "upper_case_extension_is_ply", {"--quiet", "open", "@/table.PLY"}, 0, {"@/table.PLY: 1 layer\n"}, {}, {}},
        RunCase{"base_without_points", {"--quiet", "open", "@/empty.ply"}, 1, {}, {"'@/empty.ply' holds no point"}, {}},
        RunCase{"cut_off_layer_warns",
                {"-q", "open", "@/cut.ply"},
                0,
                {"     5  "},
                {"warning: layer 0 (XYZ): '@/cut.ply' declares 5 vertices but holds 2"},
                {}},
        RunCase{"unknown_property_type_base_says_why",
                {"-q", "open", "@/int128.ply"},
                1,
                {},
                {"the base layer of '@/int128.ply' holds no point: unknown property type \"int128\" (property \"id\" "
                 "of element \"vertex\"): the vertex records cannot be read"},
                {"cut off"}},
        RunCase{"new_property_types_load_and_an_unknown_one_warns_why",
                {"-q", "open", "@/typed.ply"},
                0,
                {"2 layers", "    0  XYZ          -            3  (0.000, 0.000, 0.000) .. (2.000, 0.000, 0.000)\n"},
                {"warning: layer 1 (RGB): '@/typed.rgb.ply': unknown property type \"int128\" (property \"id\" of "
                 "element \"vertex\"): the vertex records cannot be read\n"},
                {"cut off"}},
        RunCase{"reflectance_without_intensity_warns",
                {"-q", "open", "@/shade.ply"},
                0,
                {"2 layers"},
                {"warning: layer 1 (REFLECTANCE): '@/shade.REFLECTANCE.ply' has no intensity property, so the layer "
                 "shows no reflectance\n"},
                {}},
        RunCase{"reflectance_of_another_name_does_not_warn",
                {"-q", "open", "@/raw.ply"},
                0,
                {"2 layers"},
                {},
                {"intensity", "warning"}},
        RunCase{"counts_unlike_the_base_warn",
                {"-q", "open", "@/mixed.ply"},
                0,
                {"2 layers"},
                {"warning: layer 1 (RGB) has 4 points, the base layer 3"},
                {}},
        RunCase{"coarse_coordinates_warn",
                {"-q", "open", "@/far.ply"},
                0,
                {"9000.500"},
                {"warning: layer 0 holds coordinates of magnitude up to 9000.500"},
                {}},
        RunCase{"coarse_coordinates_give_the_float_step",
                {"-q", "open", "@/far.ply"},
                0,
                {},
                {"warning: layer 0 holds coordinates of magnitude up to 9000.500, where its 32-bit floats step by "
                 "0.977 mm (--shift stores them less a point near them)\n"},
                {}},
        RunCase{"survey_coordinates_shifted_by_default",
                {"-q", "open", "@/utm.ply"},
                0,
                {"(0.250, -99.500, 431.660) .. (0.500, -99.250, 431.700)\n"
                 "the layers hold each coordinate less the shift (500000.000, 7652000.000, 0.000)\n"},
                {},
                {"warning"}},
        RunCase{"survey_coordinates_said_shifted_on_standard_error",
                {"open", "--shift", "auto", "@/utm.ply"},
                0,
                {"1 layer"},
                {"orna: the layers hold each coordinate less the shift (500000.000, 7652000.000, 0.000)\n"},
                {}},
        RunCase{"survey_coordinates_without_a_shift_warn",
                {"-q", "open", "--shift", "none", "@/utm.ply"},
                0,
                {"(500000.250, 7651900.500, 431.660) .. (500000.500, 7651901.000, 431.700)\n"},
                {"warning: layer 0 holds coordinates of magnitude up to 7651901.000, where its 32-bit floats step by "
                 "500 mm (--shift stores them less a point near them)\n"},
                {"the shift"}},
        RunCase{"survey_coordinates_less_a_given_shift",
                {"-q", "open", "--shift=499000,7651000.5,-0.25", "@/utm.ply"},
                0,
                {"(1000.250, 900.000, 431.910) .. (1000.500, 900.250, 431.950)\n",
                 "less the shift (499000.000, 7651000.500, -0.250)\n"},
                {},
                {"warning"}},
        RunCase{"survey_coordinates_too_wide_for_one_shift_warn",
                {"-q", "open", "@/wide.ply"},
                0,
                {"less the shift (500000.000, 7652000.000, 0.000)\n"},
                {"warning: layer 0 holds coordinates of magnitude up to 20000.000 even after the shift, where its "
                 "32-bit floats step by 1.95 mm\n"},
                {}},
        RunCase{"library_messages_on_standard_error",
                {"open", "@/table.PLY"},
                0,
                {"1 layer"},
                {"orna: opening the capture set of '@/table.PLY'\n", "Cargando fichero: "},
                {}},
        RunCase{
            "json", {"-q", "open", "--json", "@/table.PLY"}, 0, {"\"points\": 1,", "\"format\": \"ascii\""}, {}, {}},
        RunCase{"opening_names_the_scan_it_converts",
                {"open", "@/scan.ply"},
                0,
                {"1 layer"},
                {"orna: converting '@/scan.ptx' into '@/scan.ptx.ply'\n"},
                {}},
        RunCase{"no_convert",
                {"open", "--no-convert", "@/scan.ply"},
                0,
                {"1 layer"},
                {"without converting its PTX scans"},
                {"orna: converting", "Fichero out:"}},
        // convert
        RunCase{"missing_scan", {"convert", "@/missing.ptx"}, 1, {}, {"'@/missing.ptx' does not exist"}, {}},
        RunCase{"text_file_as_scan", {"-q", "convert", "@/fake.ply"}, 1, {}, {"'@/fake.ply' is not a PTX scan"}, {}},
        RunCase{"fifo_scan_does_not_hang", {"-q", "convert", "@/fifo.ptx"}, 1, {}, {"'@/fifo.ptx' is a FIFO"}, {}},
        RunCase{"cut_off_scan_warns",
                {"-q", "convert", "@/short.ptx"},
                0,
                {"@/short.ptx.ply: 3 vertices\n"},
                {"warning: '@/short.ptx' declares 5 points but holds 3"},
                {}},
        RunCase{"progress_and_summary",
                {"convert", "@/scan.ptx"},
                0,
                {"@/scan.ptx.ply: 5 vertices\n"},
                {"orna: converting '@/scan.ptx' (0.0 MB) into '@/scan.ptx.ply', coloured by intensity\n",
                 "Fichero out: ", "orna: converted 1 of 1 scan in "},
                {}},
        RunCase{
            "directory_without_scans", {"-q", "convert", "@/noscans"}, 1, {}, {"'@/noscans' holds no *.ptx scan"}, {}},
        // view and snapshot
        RunCase{"missing_base_to_view", {"view", "@/missing.ply"}, 1, {}, {"'@/missing.ply' does not exist"}, {}},
        RunCase{"view_without_display", {"--quiet", "view", "@/table.PLY"}, 3, {}, {"no X display"}, {}},
        RunCase{"missing_base_to_snapshot", {"snapshot", "@/missing.ply", "@/out.png"}, 1, {}, {"does not exist"}, {}},
        RunCase{"fifo_base_to_snapshot", {"-q", "snapshot", "@/fifo.ply", "@/out.png"}, 1, {}, {"is a FIFO"}, {}},
        RunCase{"snapshot_into_no_directory",
                {"snapshot", "@/table.PLY", "@/none/out.png"},
                1,
                {},
                {"'@/none/out.png' cannot be written: there is no directory '@/none'"},
                {}},
        RunCase{
            "snapshot_not_png", {"snapshot", "@/table.PLY", "@/out.jpg"}, 2, {}, {"'@/out.jpg' must end in .png"}, {}},
        RunCase{"snapshot_layer_beyond_the_set",
                {"-q", "snapshot", "@/table.PLY", "@/o.png", "--layers", "0,1"},
                2,
                {},
                {"the capture set has 1 layer, numbered from 0: there is no layer 1"},
                {}},
        // usage
        RunCase{"help", {"--help"}, 0, {"usage: orna", "exit status"}, {}, {"orna:"}},
        RunCase{"version", {"--version"}, 0, {"orna (ORNA_TOOL_PCL) "}, {}, {"orna:"}},
        RunCase{"help_lists_every_view", {"--help"}, 0, {"[--view auto|front|top|side|iso]"}, {}, {}},
        RunCase{"no_command", {}, 2, {}, {"usage: orna"}, {}},
        RunCase{"unknown_command", {"show", "@/table.PLY"}, 2, {}, {"unknown command 'show'", "orna --help"}, {}},
        RunCase{"missing_operand", {"open"}, 2, {}, {"usage: orna open BASE.ply"}, {}},
        RunCase{"extra_operand", {"open", "a.ply", "b.ply"}, 2, {}, {"usage: orna open BASE.ply"}, {}},
        RunCase{"option_of_another_command",
                {"convert", "a.ptx", "--marker"},
                2,
                {},
                {"unknown option '--marker' for 'convert'"},
                {}},
        RunCase{"option_without_its_value", {"convert", "a.ptx", "-j"}, 2, {}, {"option '-j' needs a value"}, {}},
        RunCase{"jobs_not_a_number", {"convert", "a.ptx", "-j", "0"}, 2, {}, {"-j takes a number"}, {}},
        RunCase{"shift_of_two_numbers",
                {"open", "a.ply", "--shift", "1,2"},
                2,
                {},
                {"--shift takes auto, none or X,Y,Z (three numbers in metres, e.g. 500000,7652000,0), not '1,2'"},
                {}},
        RunCase{"shift_not_finite", {"view", "a.ply", "--shift", "1,inf,2"}, 2, {}, {"--shift takes auto"}, {}},
        RunCase{
            "shift_with_more_after_it", {"snapshot", "a.ply", "b.png", "--shift=1,2,3,"}, 2, {}, {"not '1,2,3,'"}, {}},
        RunCase{"shift_is_no_convert_option",
                {"convert", "a.ptx", "--shift", "auto"},
                2,
                {},
                {"unknown option '--shift' for 'convert'"},
                {}},
        RunCase{"output_of_many_inputs",
                {"convert", "a.ptx", "b.ptx", "-o", "c.ply"},
                2,
                {},
                {"-o names the output of a single input"},
                {}},
        RunCase{
            "output_of_a_directory", {"-q", "convert", "@/noscans", "-o", "@/c.ply"}, 2, {}, {"is a directory"}, {}},
        // convert writes PLY text: an output named otherwise would hold what its name does not say.
        RunCase{"output_not_ply",
                {"convert", "@/scan.ptx", "-o", "@/scan.las"},
                2,
                {},
                {"the output is written as PLY text: '@/scan.las' must end in .ply"},
                {"converting"}},
        RunCase{"output_ply_in_capitals",
                {"-q", "convert", "@/scan.ptx", "-o", "@/SCAN.PLY"},
                0,
                {"@/SCAN.PLY: 5 vertices"},
                {},
                {}},
        RunCase{"tile_size",
                {"snapshot", "a.ply", "b.png", "--size", "640"},
                2,
                {},
                {"--size takes the tile's WIDTHxHEIGHT"},
                {}},
        RunCase{"view_name",
                {"snapshot", "a.ply", "b.png", "--view=back"},
                2,
                {},
                {"--view takes auto, front, top, side or iso, not 'back'"},
                {}},
        RunCase{"layer_list",
                {"snapshot", "a.ply", "b.png", "--layers", "1,1"},
                2,
                {},
                {"--layers takes layer indices"},
                {}},
        RunCase{"background_grey",
                {"snapshot", "a.ply", "b.png", "--background", "2"},
                2,
                {},
                {"--background takes a grey"},
                {}},
        RunCase{"point_size", {"snapshot", "a.ply", "b.png", "--point-size", "0"}, 2, {}, {"--point-size takes"}, {}}),
    [](const ::testing::TestParamInfo<RunCase>& param) { return std::string(param.param.name); });

// A sparse file (70 GB apparent, a few bytes of data) whose header claims
// 2^31 - 1 vertices, opened under a 3 GB address-space limit: whatever the
// library makes of it, the tool never aborts; out of memory is one line that
// names the file, and exit 1.
TEST(ToolFailures, OutOfMemoryIsOneLineNamingTheFileNeverAnAbort) {
#if defined(ORNA_SANITIZER)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
    ornatest::TempDir dir;
    ornatest::PlyBuilder huge;
    // Three records under a header that claims the largest count a signed 32-bit number can hold.
    // A loader that reserves room for the declared count asks for far more than the limit below
    // allows.
    huge.element("vertex", 2147483647).properties(ornatest::kPlyXyz).record(0, 0, 0).record(1, 1, 1).record(2, 2, 2);
    const std::string base = dir.write("huge.ply", huge.str());
    // Extends the file without writing data; the hole reads as zero bytes. 70 * 2^30 bytes are
    // about 35 for each claimed vertex, so the size of the file alone does not give the claim
    // away. The file system has to support sparse files.
    ASSERT_EQ(::truncate(base.c_str(), 70ll << 30), 0);
    // The limit is set in the shell, in units of 1024 bytes, and passes through exec to the tool,
    // so the test process itself keeps its memory. Here $0 is the tool and $1 the base.
    const ToolRun run =
        runProgram("/bin/sh", {"-c", "ulimit -v 3000000 && exec \"$0\" -q open \"$1\"", ORNA_TOOL, base});
    // Which of the two happens depends on how the reader allocates, so both count as correct. A
    // death by signal or an uncaught exception gives some other status and fails here.
    ASSERT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << "\n" << run.err;
    if (run.status == 1) {
        EXPECT_EQ(run.err, "orna: cannot open the capture set '" + base + "': out of memory\n");
    } else {
        // Three lines, and the last line without an end: the holes' zero bytes.
        EXPECT_NE(run.err.find("declares 2147483647 vertices but holds 4"), std::string::npos) << run.err;
    }
}

// Every option the help lists is in the manual page, which the tool installs.
TEST(ToolHelp, TheManualPageDocumentsEveryOptionOfTheHelp) {
    // Takes the options from the help text itself instead of a list in the test, so an option
    // added to the help without a word in the manual fails at once.
    const ToolRun run = orna({"--help"});
    ASSERT_EQ(run.status, 0);
    const std::string manual = ornatest::readFile(ORNA_MAN_PAGE);
    ASSERT_FALSE(manual.empty());
    std::set<std::string> options;
    // An option must stand at the start of the text, after a blank or after "[", so that the
    // hyphen in a word such as "no-return" is not taken for one. The second group leaves out that
    // leading character; the name ends at the first character that is no small letter or hyphen,
    // such as "=".
    std::regex option("(^|[ \\[])(--?[a-z][a-z-]*)");
    for (auto at = std::sregex_iterator(run.out.begin(), run.out.end(), option); at != std::sregex_iterator(); ++at)
        options.insert((*at)[2].str());
    // Without this floor, a change in the layout of the help that stopped the pattern from
    // matching would leave the set empty and let the loop below pass without checking anything.
    EXPECT_GT(options.size(), 15u);
    // groff writes a hyphen as "\-".
    for (const std::string& o : options) {
        std::string escaped;
        // Spells the option as the page's source does: "--all-scans" is looked up as
        // "\-\-all\-scans".
        for (char ch : o) escaped += ch == '-' ? std::string("\\-") : std::string(1, ch);
        EXPECT_NE(manual.find(escaped), std::string::npos) << o << " is not in the manual page";
    }
    for (const char* command : {"open", "convert", "view", "snapshot"})
        EXPECT_NE(manual.find(std::string(".B ") + command), std::string::npos) << command;
}

// ---------------------------------------------------------------------------
// convert

TEST(ToolConvert, WritesBesideTheScanColouredByIntensityOrByItsOwnRgb) {
    // Converts the bundled scan twice into the same output, first by intensity and then with
    // --rgb, and compares each vertex with the colour the scan itself gives that point.
    ornatest::TempDir dir;
    copySamples(dir);
    const std::string scan = dir.path() + "/scan/facade.ptx";
    const std::vector<std::string> ptxLines = lines(ornatest::readFile(scan));
    // Columns times rows, the number of point lines that follow the ten header lines. The loop
    // below starts at index 10 and collects one colour for each of them.
    const int declared = std::stoi(ptxLines.at(0)) * std::stoi(ptxLines.at(1));
    std::vector<Rgb> own;
    for (std::size_t i = 10; i < ptxLines.size(); ++i) {
        const std::vector<std::string> w = words(ptxLines[i]);
        ASSERT_EQ(w.size(), 7u) << "x y z intensity r g b";
        own.push_back({std::stoi(w[4]), std::stoi(w[5]), std::stoi(w[6])});
    }
    ASSERT_EQ(own.size(), static_cast<std::size_t>(declared));

    for (const bool rgb : {false, true}) {
        std::vector<std::string> args{"--quiet", "convert", scan};
        if (rgb) args.emplace_back("--rgb");
        const ToolRun run = orna(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, scan + ".ply: " + std::to_string(declared) + " vertices\n");
        const auto rows = plyRows(scan + ".ply");
        ASSERT_EQ(rows.size(), own.size());
        int asOwn = 0, ramp = 0;
        for (std::size_t j = 0; j < rows.size(); ++j) {
            const Rgb c{std::stoi(rows[j].at(3)), std::stoi(rows[j].at(4)), std::stoi(rows[j].at(5))};
            // Both counts are needed. By default each vertex must be on the ramp and none may have
            // its own colour, and with --rgb the reverse. This relies on the sample's own colours
            // lying off the ramp; a scan with a pure red point could not be used this way.
            asOwn += c == own[j];
            ramp += onRamp(c[0], c[1], c[2]);
        }
        const int all = static_cast<int>(rows.size());
        EXPECT_EQ(asOwn, rgb ? all : 0) << (rgb ? "--rgb" : "default");
        EXPECT_EQ(ramp, rgb ? 0 : all) << (rgb ? "--rgb" : "default");
    }
}

// A PTX file's scans, read here on their own: each scan's point lines and its
// 4x4 matrix (rows as written: p' = [x y z 1] . M).
struct PtxScan {
    // The points as the file writes them, in the scanner's coordinates. They are kept as doubles
    // because the transformed values reach hundreds of thousands of metres and are compared to a
    // millionth.
    std::vector<std::array<double, 3>> points;
    double matrix[4][4];
};

// A small reader independent of the library, so a mistake in the library's handling of headers or
// matrices cannot cancel out in the comparison. It expects each scan to begin on the line after
// the last point of the one before, with no blank line between.
std::vector<PtxScan> ptxScans(const std::string& path) {
    std::vector<PtxScan> scans;
    const std::vector<std::string> all = lines(ornatest::readFile(path));
    std::size_t at = 0;
    // Goes on while a whole header of ten lines remains. Leftover lines fewer than that, such as
    // blanks at the end of the file, finish the loop.
    while (at + 10 <= all.size()) {
        PtxScan scan;
        const long count = std::stol(all[at]) * std::stol(all[at + 1]);
        for (int r = 0; r < 4; ++r) {
            // The matrix starts at the seventh header line, after the two counts, the station and
            // the three axes, hence the offset of 6.
            const std::vector<std::string> w = words(all[at + 6 + static_cast<std::size_t>(r)]);
            for (int c = 0; c < 4; ++c) scan.matrix[r][c] = std::stod(w.at(static_cast<std::size_t>(c)));
        }
        at += 10;
        // Also stops at the end of the file, so a scan that is cut off yields the points it has.
        // The caller checks the sizes it counts on.
        for (long k = 0; k < count && at < all.size(); ++k, ++at) {
            const std::vector<std::string> w = words(all[at]);
            scan.points.push_back({std::stod(w.at(0)), std::stod(w.at(1)), std::stod(w.at(2))});
        }
        scans.push_back(scan);
    }
    return scans;
}

// The point is a row vector multiplied from the left, so the translation sits in the fourth row of
// the matrix, not in its fourth column. With an identity whose last row is 100 200 10, the point
// (1, 2, 3) goes to (101, 202, 13).
std::array<double, 3> transformed(const PtxScan& scan, const std::array<double, 3>& p) {
    std::array<double, 3> out{};
    for (int c = 0; c < 3; ++c)
        out[static_cast<std::size_t>(c)] =
            p[0] * scan.matrix[0][c] + p[1] * scan.matrix[1][c] + p[2] * scan.matrix[2][c] + scan.matrix[3][c];
    return out;
}

// Many inputs, files and a directory (its *.ptx in any case, nothing else), a
// file named twice, and two that fail: every good one converted as ptx2ply
// converts it alone, every failure named, and the status says one failed.
TEST(ToolConvert, ManyInputsAtOnceEachAsAloneAndEachFailureNamed) {
    // The second directory holds the reference: the same scans converted one at a time through the
    // library. The tool's parallel run must produce those very bytes, whatever order its jobs
    // finish in.
    ornatest::TempDir dir, alone;
    // Chosen to differ: an extension in capitals, a scan with colours, one whose points have no
    // intensity at all, and one that lies outside the directory and is named on its own.
    const std::vector<std::pair<std::string, std::string>> scans{
        {"scans/a.ptx", kScan1x5},
        {"scans/B.PTX",
         "2\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n1 2 3 0.5 1 2 3\n4 5 6 0.7 4 5 6\n"},
        {"scans/c.ptx", "1\n3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n7 7 7\n8 8 8\n9 9 9\n"},
        {"d.ptx", kScan1x5}};
    ::mkdir((dir.path() + "/scans").c_str(), 0755);
    ::mkdir((alone.path() + "/scans").c_str(), 0755);
    for (const auto& [name, text] : scans) {
        dir.write(name, text);
        const std::string copy = alone.write(name, text);
        ornatest::captureStdout([&] { Wrapper::ptx2ply(copy.c_str(), true); });
    }
    // Begins with two numbers like a scan but has another extension, so a directory must be
    // searched by name. The file bad.ptx is the opposite, the right name with other content.
    dir.write("scans/notes.txt", "1\n1\n");
    dir.write("bad.ptx", "not a scan\n");
    const std::string d = dir.path() + "/d.ptx";

    // Six different inputs: three from the directory, d.ptx, and the two that fail. The last path
    // reaches a.ptx by a detour, so duplicates have to be recognised by the file and not by the
    // spelling.
    const ToolRun run = orna({"convert", dir.path() + "/scans", d, dir.path() + "/bad.ptx", dir.path() + "/gone.ptx",
                              dir.path() + "/scans/../scans/a.ptx", "-j", "3"});
    EXPECT_EQ(run.status, 1) << run.err;
    for (const auto& [name, text] : scans) {
        // The suffix is added to the full name and the case of the extension is kept, so
        // scans/B.PTX becomes scans/B.PTX.ply.
        const std::string output = dir.path() + "/" + name + ".ply";
        const std::string expected = ornatest::readFile(alone.path() + "/" + name + ".ply");
        EXPECT_EQ(ornatest::readFile(output), expected) << name;
        const std::string header = expected.substr(0, expected.find("end_header"));
        // Reads the vertex count from the reference file's header, the third word from "element"
        // on, and expects that number in the tool's summary line for the same scan.
        const std::string vertices = words(header.substr(header.find("element vertex "))).at(2);
        EXPECT_NE(run.out.find(output + ": " + vertices + " vertices\n"), std::string::npos) << run.out;
    }
    EXPECT_EQ(lines(run.out).size(), scans.size()) << "one line per output, the duplicate converted once";
    EXPECT_FALSE(fs::exists(dir.path() + "/scans/notes.txt.ply"));
    EXPECT_NE(run.err.find("orna: cannot convert: '" + dir.path() + "/bad.ptx' is not a PTX scan"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("orna: cannot convert: '" + dir.path() + "/gone.ptx' does not exist"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("orna: converted 4 of 6 scans in "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; failed: '" + dir.path() + "/bad.ptx', '" + dir.path() + "/gone.ptx'\n"),
              std::string::npos)
        << run.err;
}

// -o names the output of one scan; the scan itself is never the output.
TEST(ToolConvert, OutputPathNamesTheFileOfOneScan) {
    ornatest::TempDir dir;
    // First the ordinary use of -o, compared with a direct conversion by the library, then an
    // output that is the input under another name.
    const std::string scan = dir.write("scan.ptx", kScan1x5);
    ::mkdir((dir.path() + "/out").c_str(), 0755);
    const std::string output = dir.path() + "/out/named.ply";
    const ToolRun run = orna({"-q", "convert", scan, "-o", output});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, output + ": 5 vertices\n");
    // Checked before the library call below, which creates exactly this file as its default
    // output.
    EXPECT_FALSE(fs::exists(scan + ".ply"));
    ornatest::captureStdout([&] { Wrapper::ptx2ply(scan.c_str(), true); });
    EXPECT_EQ(ornatest::readFile(output), ornatest::readFile(scan + ".ply"));

    // Under a name of the PLY files -o writes: another link to the scan.
    const std::string link = dir.path() + "/scan-link.ply";
    // A hard link has a path of its own that ends in .ply, so the check of the output's name lets
    // it through. The tool must notice that both names lead to the same file, since writing to it
    // would destroy the scan.
    ASSERT_EQ(::link(scan.c_str(), link.c_str()), 0);
    const ToolRun self = orna({"-q", "convert", scan, "--output=" + link});
    EXPECT_EQ(self.status, 1);
    EXPECT_NE(self.err.find("is the scan itself"), std::string::npos) << self.err;
    // The refusal has to come before the output is opened: even opening it for truncation would
    // already have emptied the scan.
    EXPECT_EQ(ornatest::readFile(scan), kScan1x5);
}

// --all-scans and --registered on the real multi-scan file, against its own
// numbers transformed here (its README: scan 1, once transformed, is scan 2;
// point 0 is (637012.24, 849028.31, 431.66)), and one real rotated point.
TEST(ToolConvert, AllScansAndRegisteredGiveEveryScanInWorldCoordinates) {
    ORNA_REQUIRE_FIXTURE(multiple, "ptx/pdal_multiple-and-transform.ptx");
    ORNA_REQUIRE_FIXTURE(complex, "ptx/pdal_complex-transform.ptx");
    ornatest::TempDir dir;
    const std::string scan = dir.path() + "/multi.ptx";
    fs::copy(multiple, scan);
    // The numbers are read from the copied file by this test's own reader. The sizes are asserted
    // next because the loops below address four points in each of two scans.
    const std::vector<PtxScan> parts = ptxScans(scan);
    ASSERT_EQ(parts.size(), 2u);
    ASSERT_EQ(parts[0].points.size(), 4u);
    ASSERT_EQ(parts[1].points.size(), 4u);

    struct Want {
        std::vector<std::string> flags;
        std::vector<std::array<double, 3>> points;
    };
    // One entry for each combination of the two options: 0 plain, 1 all scans, 2 registered, 3
    // both. The expected points are gathered first and the flags are filled in afterwards.
    std::vector<Want> wants(4);
    for (std::size_t k = 0; k < 4; ++k) {
        wants[0].points.push_back(parts[0].points[k]);
        wants[2].points.push_back(transformed(parts[0], parts[0].points[k]));
    }
    // Copied at this moment, when entries 0 and 2 hold the first scan's points. The loop below
    // then appends the second scan, so the expected vertex order is scan by scan in the order of
    // the file.
    wants[1].points = wants[0].points;
    wants[3].points = wants[2].points;
    for (std::size_t k = 0; k < 4; ++k) {
        wants[1].points.push_back(parts[1].points[k]);
        wants[3].points.push_back(transformed(parts[1], parts[1].points[k]));
        // Two scans, one site.
        for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(wants[3].points[k][a], wants[3].points[4 + k][a], 1e-6);
    }
    wants[0].flags = {};
    wants[1].flags = {"--all-scans"};
    wants[2].flags = {"--registered"};
    wants[3].flags = {"--all-scans", "--registered"};
    // Ties the arithmetic of this test to known coordinates. Without these three lines, the same
    // mistake about rows and columns here and in the tool would go unnoticed.
    EXPECT_NEAR(wants[3].points[0][0], 637012.24, 1e-6);
    EXPECT_NEAR(wants[3].points[0][1], 849028.31, 1e-6);
    EXPECT_NEAR(wants[3].points[0][2], 431.66, 1e-6);

    for (const Want& want : wants) {
        std::vector<std::string> args{"-q", "convert", scan};
        args.insert(args.end(), want.flags.begin(), want.flags.end());
        const ToolRun run = orna(args);
        const std::string label = want.flags.empty() ? "plain" : want.flags.back();
        ASSERT_EQ(run.status, 0) << label << run.err;
        const std::string count = std::to_string(want.points.size()) + " vertices";
        // The summary must begin with this text; what follows is left open, because with several
        // scans the line goes on to say how many it came from.
        EXPECT_EQ(run.out.find(scan + ".ply: " + count), 0u) << label << run.out;
        const auto rows = plyRows(scan + ".ply");
        ASSERT_EQ(rows.size(), want.points.size()) << label;
        for (std::size_t j = 0; j < rows.size(); ++j)
            for (std::size_t a = 0; a < 3; ++a)
                EXPECT_NEAR(std::stod(rows[j].at(a)), want.points[j][a], 1e-6) << label << " vertex " << j;
    }

    // A rotation and a translation: the first real point with its own colours.
    const std::string rotated = dir.path() + "/rotated.ptx";
    fs::copy(complex, rotated);
    const PtxScan part = ptxScans(rotated).at(0);
    // The fifth point of the scan, at index 4, whose own colour is 33 38 24. The fixed numbers
    // below check the rotation, which the first file does not show on its own.
    const std::array<double, 3> expected = transformed(part, part.points.at(4));
    EXPECT_NEAR(expected[0], -3.034408, 1e-6);
    EXPECT_NEAR(expected[1], -3.173781, 1e-6);
    EXPECT_NEAR(expected[2], -1.823750, 1e-6);
    const ToolRun run = orna({"-q", "convert", rotated, "--registered", "--rgb"});
    ASSERT_EQ(run.status, 0) << run.err;
    bool found = false;
    for (const auto& row : plyRows(rotated + ".ply")) {
        // The vertex is found by its colour and not by its index: a registered conversion drops
        // points without a return, which can move the later vertices up. Each vertex with this
        // colour must lie at the expected place, and at least one must exist.
        if (row.size() < 6 || row[3] != "33" || row[4] != "38" || row[5] != "24") continue;
        found = true;
        for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(std::stod(row[a]), expected[a], 1e-6);
    }
    EXPECT_TRUE(found) << "no vertex coloured 33 38 24";
}

// ---------------------------------------------------------------------------
// Survey files: an opening converts only what needs it, every scan is
// counted, points without a return, point lines that end in blanks

// A scan of columns x rows whose matrix moves it by (100, 200, 10).
std::string surveyScan(int columns, int rows, const std::vector<std::string>& points) {
    // Ten header lines and then the points, with no newline after the last. The station line and
    // the last matrix row both say 100 200 10. The caller must pass columns times rows points,
    // since nothing here compares the two.
    std::string text = std::to_string(columns) + "\n" + std::to_string(rows) +
                       "\n100 200 10\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n100 200 10 1";
    for (const std::string& p : points) text += "\n" + p;
    return text;
}

// The same lines, each ending in `tail`.
std::string endingIn(const std::string& scan, const std::string& tail) {
    // Adds the tail to the header lines as well as to the points and ends the last line with a
    // newline. The original text may lack that newline; the conversion must not depend on it.
    std::string text;
    for (const std::string& line : lines(scan)) text += line + tail + "\n";
    return text;
}

// Ends without a newline, which is why the texts of several scans below put their own "\n" between
// the parts.
const std::string kSurveyTwo = surveyScan(2, 1, {"1 2 3 0.25", "4 5 6 0.75"});
// Six points with the lowest intensity, 0.1, first and the highest, 0.9, second. Stretched over
// the ramp these become pure blue and pure red, so a misread intensity at a line's end shows in
// the colours of the file.
const std::string kSurveyOfSix =
    surveyScan(3, 2, {"1 0 0 0.1", "2 0 0 0.9", "3 0 0 0.4", "1 1 0 0.3", "2 1 0 0.6", "3 1 0 0.5"});
const std::string kSurveyColours = surveyScan(3, 1, {"1 0 0 0.2 10 20 30", "2 0 0 0.8 40 50 60", "3 0 0 0.5 7 8 9"});
// Two points without a return ("0 0 0" in the scan), as scanners write them.
const std::string kSurveyNoReturns = surveyScan(2, 2, {"0 0 0 0.5", "1 2 3 0.2", "0 0 0 0.5", "4 5 6 0.8"});
// The second scan follows directly on the next line. In the text of three scans below, an empty
// line separates the last one, so counting has to pass over blank lines; together they hold 2 + 1
// + 2 = 5 points.
const std::string kSurveyTwoScans = kSurveyTwo + "\n" + surveyScan(1, 1, {"7 8 9 0.5"});
const std::string kSurveyThreeScans = kSurveyTwoScans + "\n\n" + surveyScan(1, 2, {"1 1 1 0.1", "2 2 2 0.2"});

// site.ptx.ply before the run, timed against site.ptx: none, or a surveyor's own file.
enum class Earlier { none, older, olderByANanosecond, sameTime, newer };

struct SurveyCase {
    // Used as the generated test's name, under the same restrictions as in the table of runs
    // above.
    const char* name;
    std::string scan;  // site.ptx, beside the base site.ply
    Earlier earlier;
    std::vector<std::string> args;  // "@" stands for the directory
    int status;
    // site.ptx.ply's vertex records afterwards, which its header declares; -1: the earlier file, untouched.
    long long records;
    std::vector<std::string> outHas, errHas, errLacks;
    std::vector<std::string> plyHas, plyLacks;  // in site.ptx.ply afterwards
    // A scan the same run must convert into the same bytes; "" for none.
    std::string twin;
};
void PrintTo(const SurveyCase& c, std::ostream* os) { *os << c.name; }

// A directory holding site.ply, site.ptx and the case's earlier site.ptx.ply.
void writeSurvey(const ornatest::TempDir& dir, const std::string& scan, Earlier earlier, const std::string& own) {
    // The base has two points and no colours. It matters only to the cases that open the set; the
    // ones that convert name the scan directly.
    dir.write("site.ply", ply({"0 0 0", "1 0 0"}, false));
    const std::string ptx = dir.write("site.ptx", scan);
    if (earlier == Earlier::none) return;
    const std::string output = dir.write("site.ptx.ply", own);
    struct stat info {};
    ASSERT_EQ(::stat(ptx.c_str(), &info), 0);
    // The output's time is derived from the scan's actual time and then set explicitly. Relying on
    // the order of the two writes would leave the result to the clock and to the file system's
    // resolution.
    timespec when = info.st_mtim;
    if (earlier == Earlier::older) when.tv_sec -= 1;
    if (earlier == Earlier::newer) when.tv_sec += 1;
    // Takes one nanosecond off, with a borrow: 10.5 s becomes 10.499999999 s, and 10.000000000 s
    // becomes 9.999999999 s. The decrement stands after the && and so happens in this case alone;
    // the others keep their nanoseconds.
    if (earlier == Earlier::olderByANanosecond && when.tv_nsec-- == 0) {
        when.tv_sec -= 1;
        when.tv_nsec = 999999999;
    }
    // Access and modification time in one call. For the case of equal times this is what makes
    // them equal, since the output was written after the scan.
    const timespec both[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, output.c_str(), both, 0), 0);
}

class SurveyRuns : public ::testing::TestWithParam<SurveyCase> {};

TEST_P(SurveyRuns, ConvertWhatNeedsItCountEveryScanAndDropOnlyWhatHasNoPosition) {
    const SurveyCase& c = GetParam();
    // One vertex at (9, 9, 9), a position that none of the scans contains, so the earlier file
    // cannot be mistaken for a conversion.
    const std::string own = ply({"9 9 9 1 2 3"});
    ornatest::TempDir dir;
    writeSurvey(dir, c.scan, c.earlier, own);
    const ToolRun run = orna(expandAll(c.args, dir.path()));
    ASSERT_EQ(run.status, c.status) << run.err;
    expectPrinted(run, dir.path(), c.outHas, c.errHas, c.errLacks);

    const std::string output = dir.path() + "/site.ptx.ply";
    // Nothing may have been converted: where there was no earlier file there is still none, and
    // where there was one its bytes are the same.
    if (c.records < 0) {
        if (c.earlier == Earlier::none) EXPECT_FALSE(fs::exists(output));
        else EXPECT_EQ(ornatest::readFile(output), own) << "the earlier output was changed";
    } else {
        const std::string text = ornatest::readFile(output);
        // The newlines on both sides pin the whole number, so that 2 does not match 24. The next
        // line counts the records themselves, because a header written before points were dropped
        // could declare more than the file holds.
        EXPECT_NE(text.find("\nelement vertex " + std::to_string(c.records) + "\n"), std::string::npos) << text;
        EXPECT_EQ(plyRows(output).size(), static_cast<std::size_t>(c.records)) << text;
        for (const std::string& m : c.plyHas) EXPECT_NE(text.find(m), std::string::npos) << m << " not in:\n" << text;
        for (const std::string& m : c.plyLacks) EXPECT_EQ(text.find(m), std::string::npos) << m << " in:\n" << text;
    }
    if (!c.twin.empty()) {
        // The twin goes through the same steps in a second directory, with the same earlier output
        // and arguments. Comparing the finished files finds any effect of the blanks, be it in
        // positions, colours or the header.
        ornatest::TempDir other;
        writeSurvey(other, c.twin, c.earlier, own);
        ASSERT_EQ(orna(expandAll(c.args, other.path())).status, c.status);
        EXPECT_EQ(ornatest::readFile(output), ornatest::readFile(other.path() + "/site.ptx.ply"));
    }
}

// The first group fixes the rule for an opening: an output is rewritten when it is missing or
// older than its scan, even by a nanosecond, and kept when it is newer or of the same time, unless
// --reconvert or --no-convert says otherwise. For points without a return the default depends on
// the coordinates: scan coordinates keep them, while --registered drops them, since the matrix
// would place them on the station at (100, 200, 10). --drop-missing and --keep-missing override
// either default.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurveyRuns,
    ::testing::Values(
        // What an opening converts, by the times of the scan and of its output
        SurveyCase{"opening_converts_a_missing_output",
                   kSurveyTwo,
                   Earlier::none,
                   {"open", "@/site.ply"},
                   0,
                   2,
                   {"1 layer"},
                   {"orna: converting '@/site.ptx' into '@/site.ptx.ply'\n", "Fichero out: "},
                   {"rewritten"},
                   {},
                   {},
                   ""},
        SurveyCase{"opening_keeps_a_newer_output",
                   kSurveyTwo,
                   Earlier::newer,
                   {"open", "@/site.ply"},
                   0,
                   -1,
                   {"2 layers"},
                   {"-PTX-\n Fichero out al dia, no se convierte: "},
                   {"orna: converting", "Fichero out: "},
                   {},
                   {},
                   ""},
        SurveyCase{"opening_keeps_an_output_of_the_same_time",
                   kSurveyTwo,
                   Earlier::sameTime,
                   {"-q", "open", "@/site.ply"},
                   0,
                   -1,
                   {"2 layers"},
                   {},
                   {"converting"},
                   {},
                   {},
                   ""},
        SurveyCase{"opening_rewrites_an_older_output_and_says_so",
                   kSurveyTwo,
                   Earlier::older,
                   {"open", "@/site.ply"},
                   0,
                   2,
                   {},
                   {"orna: converting '@/site.ptx' into '@/site.ptx.ply', which is older than the scan and is "
                    "rewritten (--no-convert keeps it)\n"},
                   {},
                   {},
                   {},
                   ""},
        SurveyCase{"opening_rewrites_an_output_older_by_a_nanosecond",
                   kSurveyTwo,
                   Earlier::olderByANanosecond,
                   {"-q", "open", "@/site.ply"},
                   0,
                   2,
                   {},
                   {},
                   {"converting"},
                   {},
                   {},
                   ""},
        SurveyCase{"reconvert_rewrites_a_newer_output",
                   kSurveyTwo,
                   Earlier::newer,
                   {"open", "--reconvert", "@/site.ply"},
                   0,
                   2,
                   {},
                   {"converting every PTX scan again",
                    "orna: converting '@/site.ptx' into '@/site.ptx.ply', which is rewritten (--no-convert keeps "
                    "it)\n"},
                   {},
                   {},
                   {},
                   ""},
        SurveyCase{"no_convert_keeps_an_older_output",
                   kSurveyTwo,
                   Earlier::older,
                   {"open", "--no-convert", "@/site.ply"},
                   0,
                   -1,
                   {"2 layers"},
                   {"without converting its PTX scans"},
                   {"converting '", "site.ptx\t-PTX-", "Fichero out"},
                   {},
                   {},
                   ""},
        SurveyCase{"no_convert_and_reconvert_at_once_is_a_usage_error",
                   kSurveyTwo,
                   Earlier::older,
                   {"snapshot", "@/site.ply", "@/site.png", "--reconvert", "--no-convert"},
                   2,
                   -1,
                   {},
                   {"--no-convert and --reconvert ask for opposite things"},
                   {},
                   {},
                   {},
                   ""},
        // Scans a file holds, converted or not
        SurveyCase{"one_scan_converts_without_a_warning",
                   kSurveyTwo,
                   Earlier::none,
                   {"convert", "@/site.ptx"},
                   0,
                   2,
                   {"@/site.ptx.ply: 2 vertices\n"},
                   {},
                   {"warning"},
                   {},
                   {},
                   ""},
        SurveyCase{"first_of_two_scans_warns",
                   kSurveyTwoScans,
                   Earlier::none,
                   {"-q", "convert", "@/site.ptx"},
                   0,
                   2,
                   {"@/site.ptx.ply: 2 vertices\n"},
                   {"orna: warning: '@/site.ptx' holds 2 scans, converted 1: --all-scans converts all\n"},
                   {},
                   {},
                   {"\n7.000000 8.000000 9.000000 "},
                   ""},
        SurveyCase{"first_of_three_scans_warns",
                   kSurveyThreeScans,
                   Earlier::none,
                   {"-q", "convert", "@/site.ptx"},
                   0,
                   2,
                   {},
                   {"orna: warning: '@/site.ptx' holds 3 scans, converted 1: --all-scans converts all\n"},
                   {},
                   {},
                   {},
                   ""},
        SurveyCase{"all_of_three_scans",
                   kSurveyThreeScans,
                   Earlier::none,
                   {"-q", "convert", "--all-scans", "@/site.ptx"},
                   0,
                   5,
                   {"@/site.ptx.ply: 5 vertices, from 3 scans\n"},
                   {},
                   {"holds"},
                   {"\n7.000000 8.000000 9.000000 ", "\n2.000000 2.000000 2.000000 "},
                   {},
                   ""},
        // Points without a return
        SurveyCase{"scan_coordinates_keep_the_points_without_a_return",
                   kSurveyNoReturns,
                   Earlier::none,
                   {"-q", "convert", "@/site.ptx"},
                   0,
                   4,
                   {"@/site.ptx.ply: 4 vertices\n"},
                   {},
                   {"warning"},
                   {"\n0.000000 0.000000 0.000000 "},
                   {},
                   ""},
        SurveyCase{"drop_missing_drops_them_in_scan_coordinates",
                   kSurveyNoReturns,
                   Earlier::none,
                   {"-q", "convert", "--drop-missing", "@/site.ptx"},
                   0,
                   2,
                   {"@/site.ptx.ply: 2 vertices; 2 no-return points dropped\n"},
                   {},
                   {"warning"},
                   {"\n1.000000 2.000000 3.000000 0 0 255 255\n4.000000 5.000000 6.000000 255 0 0 255"},
                   {"\n0.000000 0.000000 0.000000 "},
                   ""},
        SurveyCase{"registered_drops_them_from_the_station",
                   kSurveyNoReturns,
                   Earlier::none,
                   {"-q", "convert", "--registered", "@/site.ptx"},
                   0,
                   2,
                   {"@/site.ptx.ply: 2 vertices; 2 no-return points dropped\n"},
                   {},
                   {"warning"},
                   {"\n101.000000 202.000000 13.000000 ", "\n104.000000 205.000000 16.000000 "},
                   {"\n100.000000 200.000000 10.000000 "},
                   ""},
        SurveyCase{"keep_missing_keeps_them_on_the_station",
                   kSurveyNoReturns,
                   Earlier::none,
                   {"-q", "convert", "--registered", "--keep-missing", "@/site.ptx"},
                   0,
                   4,
                   {"@/site.ptx.ply: 4 vertices\n"},
                   {},
                   {"warning"},
                   {"\n100.000000 200.000000 10.000000 "},
                   {},
                   ""},
        SurveyCase{"keep_and_drop_missing_at_once_is_a_usage_error",
                   kSurveyNoReturns,
                   Earlier::none,
                   {"convert", "--keep-missing", "--drop-missing", "@/site.ptx"},
                   2,
                   -1,
                   {},
                   {"--keep-missing and --drop-missing ask for opposite things"},
                   {},
                   {},
                   {},
                   ""},
        // Point lines that end in blanks read as the lines without them
        SurveyCase{"trailing_blanks_keep_the_intensity_range",
                   endingIn(kSurveyOfSix, " "),
                   Earlier::none,
                   {"-q", "convert", "@/site.ptx"},
                   0,
                   6,
                   {},
                   {},
                   {"warning"},
                   {" 0 0 255 255\n", " 255 0 0 255\n"},
                   {},
                   kSurveyOfSix},
        SurveyCase{"trailing_blanks_before_a_carriage_return",
                   endingIn(kSurveyOfSix, "  \r"),
                   Earlier::none,
                   {"-q", "convert", "@/site.ptx"},
                   0,
                   6,
                   {},
                   {},
                   {"warning"},
                   {},
                   {},
                   kSurveyOfSix},
        SurveyCase{"trailing_blanks_keep_the_scans_own_colours",
                   endingIn(kSurveyColours, " "),
                   Earlier::none,
                   {"-q", "convert", "--rgb", "@/site.ptx"},
                   0,
                   3,
                   {},
                   {},
                   {"has no RGB columns"},
                   {"\n1.000000 0.000000 0.000000 10 20 30 255"},
                   {},
                   kSurveyColours},
        SurveyCase{"trailing_blanks_in_an_openings_conversion",
                   endingIn(kSurveyOfSix, " "),
                   Earlier::none,
                   {"-q", "open", "@/site.ply"},
                   0,
                   6,
                   {},
                   {},
                   {},
                   {},
                   {},
                   kSurveyOfSix}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ---------------------------------------------------------------------------
// Killed mid-conversion

// What the tool does on the signal.
enum class Ending {
    dies,                     // cleans up and dies of it
    diesLeavingItsTemporary,  // SIGKILL: nothing can remove a named temporary file
    stops,                    // SIGPIPE in convert: cleans up, exits 1 with a summary
};

struct KillCase {
    // Names the generated test, so it must be unique and free of blanks and punctuation other than
    // underscores.
    const char* name;
    int signal;
    const char* after;  // the progress line ending the tool gets the signal after
    // The output written under its hidden name from the start, as where
    // O_TMPFILE is missing (NFS, FUSE): only the tool can remove it.
    bool named = false;
    Ending ending = Ending::dies;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class ToolKilled : public ::testing::TestWithParam<KillCase> {};

// The earlier output stays byte for byte and no temporary file remains,
// whether the tool can clean up (every signal that ends a process by default)
// or not (SIGKILL, harmless only where the output has no name yet).
TEST_P(ToolKilled, MidConversionLeavesTheEarlierOutputAndNoTemporaryFile) {
    const KillCase& c = GetParam();
    // Built once and shared by all the cases, since making the large text anew for each signal
    // would cost far more than the runs themselves. Each case still writes its own copy to disk.
    static const std::string scanText = largeScan();
    // At least 32 MiB, so that the conversion is still going on when the test has read a progress
    // line and sent the signal. With a small scan the tool could finish first.
    ASSERT_GE(scanText.size(), 32u << 20);
    ornatest::TempDir dir;
    const std::string scan = dir.write("big.ptx", scanText);
    // A valid PLY file without vertices. It differs from any conversion of the scan, so its
    // survival proves that the real output was not renamed into place.
    const std::string earlier = ornatest::PlyBuilder().element("vertex", 0).str();
    dir.write("big.ptx.ply", earlier);

    int errPipe[2];
    ASSERT_EQ(::pipe(errPipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Standard error goes into the pipe the test reads its progress from. The child closes the
    // read end, so that the test is the only reader and the pipe behaves as it would between two
    // programs.
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    // The strings must outlive the spawn, because the pointer vector made from them refers into
    // their storage. The same holds for the environment further down.
    std::vector<std::string> argvText{ORNA_TOOL, "convert", scan};
    std::vector<char*> argv = pointers(argvText);
    // For the named cases one more environment entry makes the tool do without unnamed temporary
    // files, so its partial output lies in the directory under a name while it works.
    std::vector<std::string> env = childEnvironment(
        {true, true,
         c.named ? std::vector<std::string>{ornatest::withoutUnnamedTemporaries()} : std::vector<std::string>{}});
    std::vector<char*> envp = pointers(env);
    // SIGQUIT, SIGXFSZ and others dump a core by default: none in the build tree.
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    // Lowers the soft limit and keeps the hard one, so that the old value can be put back without
    // privileges. The child takes over the limit when it is spawned, and the test restores its own
    // straight after.
    const rlimit noCore{0, core.rlim_max};
    ::setrlimit(RLIMIT_CORE, &noCore);
    pid_t pid = -1;
    // posix_spawn returns the error number itself. The result is kept and asserted only after the
    // core limit has been restored, so a failure does not leave the lowered limit to later tests.
    const int spawned = posix_spawn(&pid, ORNA_TOOL, &actions, nullptr, argv.data(), envp.data());
    ::setrlimit(RLIMIT_CORE, &core);
    ASSERT_EQ(spawned, 0);
    // The write end is closed in the parent next. If it stayed open, reading the pipe would not
    // come to an end after the tool dies, and the loops below would wait for ever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);

    // Reads the tool's progress until the line of the kill point ends.
    std::string err;
    bool seen = false;
    char buffer[4096];
    // The text is gathered across reads, since one read may end in the middle of a line. If the
    // tool ends before the line appears, the read returns 0 and the loop stops without having seen
    // it.
    while (!seen) {
        const ssize_t n = ::read(errPipe[0], buffer, sizeof buffer);
        if (n <= 0) break;
        err.append(buffer, static_cast<std::size_t>(n));
        seen = err.find(c.after) != std::string::npos;
    }
    // A signal is sent only at the intended point. Otherwise the tool has already closed its
    // standard error, and the test goes on to collect its status and to report what it printed.
    if (seen) ::kill(pid, c.signal);
    // Waits first and reads the rest of the pipe afterwards. This needs the tool's remaining lines
    // to fit into the pipe's buffer, which the short progress and summary lines do.
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (ssize_t n; (n = ::read(errPipe[0], buffer, sizeof buffer)) > 0;)
        err.append(buffer, static_cast<std::size_t>(n));
    ::close(errPipe[0]);
    // Asserted after the child has been waited for and the pipe closed, so a missed line leaves
    // neither a process nor a descriptor behind.
    ASSERT_TRUE(seen) << "no '" << c.after << "' in:\n" << err;
    // In this one ending the tool takes the signal as an error to report: it exits by itself with
    // 1 and names the scan it did not convert. For the others the parent must see the signal in
    // the wait status, as a shell would.
    if (c.ending == Ending::stops) {
        EXPECT_EQ(statusOf(status), 1);
        EXPECT_NE(err.find("(broken pipe); stopped after converting 0 of 1 scan; not converted: '" + scan + "'\n"),
                  std::string::npos)
            << err;
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
            << "the tool ended with status " << statusOf(status) << " instead of dying of the signal";
    }
    EXPECT_EQ(ornatest::readFile(scan + ".ply"), earlier);
    std::vector<std::string> left;
    // The names are sorted because a directory is listed in no particular order. Hidden files are
    // included, which matters here since temporary files begin with a dot.
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    if (c.ending == Ending::diesLeavingItsTemporary) {
        // The proof that the case wrote under a name: its file is left.
        ASSERT_EQ(left.size(), 3u);
        // A dot sorts before letters, so the temporary file is the first name. Once it has been
        // checked it is taken out, and the remaining list must be the same as in every other case.
        EXPECT_EQ(left[0].rfind(".orna-tmp-", 0), 0u) << left[0];
        left.erase(left.begin());
    }
    EXPECT_EQ(left, (std::vector<std::string>{"big.ptx", "big.ptx.ply"}));
}

// The first group leaves the output unnamed until it is complete, so even SIGKILL leaves nothing.
// Its kill points cover the line printed at the start, before any percentage, and later stages of
// writing. The named group sends a wide range of signals at 50%, when a partial file is sure to
// exist under its hidden name; a signal the tool did not handle would leave that file in the
// listing and fail the case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolKilled,
    ::testing::Values(
        KillCase{"kill_in_the_first_pass", SIGKILL, " into '"}, KillCase{"kill_at_a_tenth", SIGKILL, ": 10%\n"},
        KillCase{"kill_at_nine_tenths", SIGKILL, ": 90%\n"}, KillCase{"term_in_the_first_pass", SIGTERM, " into '"},
        KillCase{"term_at_a_tenth", SIGTERM, ": 10%\n"}, KillCase{"term_at_half", SIGTERM, ": 50%\n"},
        KillCase{"term_at_nine_tenths", SIGTERM, ": 90%\n"}, KillCase{"interrupt_at_half", SIGINT, ": 50%\n"},
        KillCase{"hangup_at_half", SIGHUP, ": 50%\n"},
        // Where only the tool can remove what it was writing.
        KillCase{"kill_named", SIGKILL, ": 50%\n", true, Ending::diesLeavingItsTemporary},
        KillCase{"term_named", SIGTERM, ": 50%\n", true}, KillCase{"interrupt_named", SIGINT, ": 50%\n", true},
        KillCase{"hangup_named", SIGHUP, ": 50%\n", true}, KillCase{"quit_named", SIGQUIT, ": 50%\n", true},
        KillCase{"user1_named", SIGUSR1, ": 50%\n", true}, KillCase{"user2_named", SIGUSR2, ": 50%\n", true},
        KillCase{"alarm_named", SIGALRM, ": 50%\n", true}, KillCase{"file_size_limit_named", SIGXFSZ, ": 50%\n", true},
        KillCase{"cpu_limit_named", SIGXCPU, ": 50%\n", true},
        KillCase{"virtual_alarm_named", SIGVTALRM, ": 50%\n", true},
        KillCase{"profiling_named", SIGPROF, ": 50%\n", true}, KillCase{"io_possible_named", SIGIO, ": 50%\n", true},
        KillCase{"power_named", SIGPWR, ": 50%\n", true}, KillCase{"abort_named", SIGABRT, ": 50%\n", true},
        KillCase{"first_real_time_named", SIGRTMIN, ": 50%\n", true},
        KillCase{"last_real_time_named", SIGRTMAX, ": 50%\n", true},
        KillCase{"broken_pipe_stops_named", SIGPIPE, ": 50%\n", true, Ending::stops}),
    [](const ::testing::TestParamInfo<KillCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// snapshot

TEST(ToolSnapshot, WithoutADisplayDrawsATileOfEachLayersColoursFromOneCamera) {
    ornatest::TempDir dir;
    copySamples(dir);
    const std::string base = dir.path() + "/capture/facade.ply";
    const std::string png = dir.path() + "/facade.png";
    // No DISPLAY: the tool starts and stops a private Xvfb of its own.
    const ToolRun run = orna({"--quiet", "snapshot", base, png}, {false, false, {}});
    ASSERT_EQ(run.status, 0) << run.err;
    // Four layers make two rows of two tiles, 2 * 640 by 2 * 480. The line says "in layer order"
    // because no --layers option was given.
    EXPECT_EQ(run.out, png + ": 1280x960 pixels, 4 tiles of 640x480, 2 per row, in layer order\n");

    const Picture picture = readPng(png);
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, 960);

    const auto cloud = openQuietly(base);
    const auto& layers = Access::nubes(*cloud);
    ASSERT_EQ(layers.size(), 4u);
    // The bottom 40 rows of a tile are set aside for the label. They are left out of the colour
    // and coverage counts, since white text is in no layer's palette.
    constexpr int kTileW = 640, kTileH = 480, kLabelRows = 40;
    std::vector<std::vector<bool>> masks;
    std::vector<std::map<Rgb, int>> seen(4);
    for (int k = 0; k < 4; ++k) {
        // The exact colours of the layer's points. A pixel counts as the layer's own only when its
        // colour is one of them, so shading or blending of points would lower the share.
        std::set<Rgb> palette;
        for (const auto& p : layers[static_cast<std::size_t>(k)]->points) palette.insert(colourOf(p));
        // Tiles fill the picture row by row: tile 1 starts at (640, 0), tile 2 at (0, 480) and
        // tile 3 at (640, 480).
        const int left = (k % 2) * kTileW, top = (k / 2) * kTileH;
        std::vector<bool> mask;
        long foreground = 0, inPalette = 0, labelPixels = 0;
        for (int y = 0; y < kTileH; ++y)
            for (int x = 0; x < kTileW; ++x) {
                const Rgb& c = picture.at(left + x, top + y);
                const bool lit = c != Rgb{0, 0, 0};
                if (y >= kTileH - kLabelRows) {
                    labelPixels += c[0] > 200 && c[1] > 200 && c[2] > 200;
                    continue;
                }
                mask.push_back(lit);
                if (!lit) continue;
                ++foreground;
                inPalette += palette.count(c) > 0;
                ++seen[static_cast<std::size_t>(k)][c];
            }
        // A quarter of the whole tile is 76800 pixels, although the label rows are not counted, so
        // the facade must fill somewhat more than a quarter of the space measured.
        EXPECT_GT(foreground, kTileW * kTileH / 4) << "tile " << k << " shows the facade large";
        // One pixel in a hundred may have another colour. A tile drawn with a neighbouring layer's
        // colours falls far below that.
        EXPECT_GE(inPalette, foreground * 99 / 100) << "tile " << k << " is drawn in its layer's colours";
        EXPECT_GT(labelPixels, 100) << "tile " << k << " has its label";
        // Keeps which pixels are lit, whatever their colour. Equal masks for the four tiles show
        // the same points under the same camera, and would differ if a tile had been framed by
        // itself.
        masks.push_back(mask);
    }
    // One camera and the same points: every tile covers the same pixels...
    for (int k = 1; k < 4; ++k) EXPECT_TRUE(masks[static_cast<std::size_t>(k)] == masks[0]) << "tile " << k;
    // ...each in colours of its own: the base grey alone, the others many.
    EXPECT_EQ(seen[0].size(), 1u);
    for (int k = 1; k < 4; ++k) EXPECT_GT(seen[static_cast<std::size_t>(k)].size(), 50u) << "tile " << k;
}

// Pixels of tile `k` (tiles of w x h, `columns` per row) above its label.
struct Tile {
    long lit = 0;        // pixels not of the background
    long inPalette = 0;  // of those, pixels in the layer's own colours
    // Stays at -1 while no pixel is lit, which the height below turns into 0. With rows 10 to 14
    // lit, the height is 14 - 10 + 1 = 5.
    int firstLitRow = -1, lastLitRow = -1;
    int height() const { return firstLitRow < 0 ? 0 : lastLitRow - firstLitRow + 1; }  // of the lit pixels
    long darkLabel = 0;                                                                // dark pixels in the label rows
};

// Measures one tile in a single pass over its pixels. The background must be given exactly as
// drawn, because any other colour counts as lit. The label rows feed only the count of dark
// pixels, so the text affects neither the coverage nor the height.
Tile tileOf(const Picture& picture, int k, int w, int h, int columns, const Rgb& background,
            const std::set<Rgb>& palette) {
    // The strip is 40 rows high whatever the tile's size, so in a tile of 240 rows 200 are left
    // for the points.
    constexpr int kLabelRows = 40;
    Tile t;
    const int left = (k % columns) * w, top = (k / columns) * h;
    for (int y = 0; y < h; ++y) {
        bool rowLit = false;
        for (int x = 0; x < w; ++x) {
            const Rgb& c = picture.at(left + x, top + y);
            if (y >= h - kLabelRows) {
                t.darkLabel += c[0] < 60 && c[1] < 60 && c[2] < 60;
                continue;
            }
            if (c == background) continue;
            ++t.lit;
            rowLit = true;
            t.inPalette += palette.count(c) > 0;
        }
        // The first lit row is set once and the last one is moved down with each further lit row;
        // gaps between them count towards the height.
        if (rowLit && t.firstLitRow < 0) t.firstLitRow = y;
        if (rowLit) t.lastLitRow = y;
    }
    return t;
}

std::set<Rgb> paletteOf(const pcl::PointCloud<pcl::PointXYZRGB>& layer) {
    std::set<Rgb> palette;
    for (const auto& p : layer.points) palette.insert(colourOf(p));
    return palette;
}

TEST(ToolSnapshot, OptionsSetTheTileSizeLayersAndTheirOrderPointSizeAndBackground) {
    ornatest::TempDir dir;
    copySamples(dir);
    const std::string base = dir.path() + "/capture/facade.ply";
    const std::string png = dir.path() + "/two.png";
    // The layers are asked for as 3 and then 0, against their natural order, so a tool that sorted
    // them or ignored the option would put the wrong palette in each tile.
    const ToolRun run = orna(
        {"-q", "snapshot", base, png, "--size", "320x240", "--layers", "3,0", "--background", "1", "--point-size", "1"},
        {false, false, {}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, png + ": 640x240 pixels, 2 tiles of 320x240, 2 per row, in the order of --layers\n");
    const Picture picture = readPng(png);
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 240);
    const Rgb white{255, 255, 255};
    // The top corners of the picture, one in each tile. They lie outside the drawn points and so
    // show the plain background, which grey level 1 makes white.
    EXPECT_EQ(picture.at(0, 0), white);
    EXPECT_EQ(picture.at(639, 0), white);

    const auto cloud = openQuietly(base);
    const auto& layers = Access::nubes(*cloud);
    const Tile thermal = tileOf(picture, 0, 320, 240, 2, white, paletteOf(*layers[3]));
    const Tile grey = tileOf(picture, 1, 320, 240, 2, white, paletteOf(*layers[0]));
    for (const Tile& t : {thermal, grey}) {
        // At least a twentieth of the tile, 3840 pixels. The bound is low because points of one
        // pixel leave gaps between them.
        EXPECT_GT(t.lit, 320 * 240 / 20);
        EXPECT_GE(t.inPalette, t.lit * 99 / 100) << "a tile in another layer's colours";
        EXPECT_GT(t.darkLabel, 50) << "the label is dark on a light background";
    }

    // The same tile with the default 3-pixel points covers more of it.
    const ToolRun thick = orna({"-q", "snapshot", base, png, "--size", "320x240", "--layers", "0", "--background", "1"},
                               {false, false, {}});
    ASSERT_EQ(thick.status, 0) << thick.err;
    const Tile wide = tileOf(readPng(png), 0, 320, 240, 1, white, paletteOf(*layers[0]));
    EXPECT_GT(wide.lit, grey.lit * 3 / 2);
}

// A label fits its tile: at 320x240 the longest of the samples' ("2/4
// REFLECTANCE  (reflectance)  24576 points") is drawn smaller, never cut at the
// tile's edge; below that its parts stand on lines of their own.
TEST(ToolSnapshot, EveryLabelFitsItsTile) {
    ornatest::TempDir dir;
    copySamples(dir);
    const std::string base = dir.path() + "/capture/facade.ply";
    const std::string png = dir.path() + "/small.png";
    // At 320x240 the label still stands on one line; at 160x120 it has to be broken up. Both keep
    // the 4:3 shape, and the four layers again make two rows of two tiles.
    for (const int width : {320, 160}) {
        const int height = width * 3 / 4;
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const ToolRun run = orna({"-q", "snapshot", base, png, "--size", size}, {false, false, {}});
        ASSERT_EQ(run.status, 0) << run.err;
        const Picture picture = readPng(png);
        for (int k = 0; k < 4; ++k) {
            const int left = (k % 2) * width, top = (k / 2) * height;
            long label = 0, atTheEdge = 0;
            // The label is white on black, in the bottom half of the tile, beside no point of that brightness.
            for (int y = height / 2; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const Rgb& c = picture.at(left + x, top + y);
                    const bool white = c[0] > 200 && c[1] > 200 && c[2] > 200;
                    label += white;
                    // Bright pixels in the last four columns mean that the text runs up to the
                    // edge and was probably cut there. The count of bright pixels before it makes
                    // sure that a label was drawn at all.
                    atTheEdge += white && x >= width - 4;
                }
            EXPECT_GT(label, 50) << size << " tile " << k << " has its label";
            EXPECT_EQ(atTheEdge, 0) << size << " tile " << k << ": the label reaches the tile's edge";
        }
    }
}

// A terrain of survey coordinates is drawn as the layers hold it after the
// shift: the very picture of the same terrain written near the origin. Without
// the shift, half-metre float steps merge its 20 cm grid.
TEST(ToolSnapshot, SurveyCoordinatesAreDrawnShifted) {
    ornatest::TempDir far, near;
    std::vector<std::string> farPoints, nearPoints;
    char line[128];
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            // A grid of 21 by 21 points, 20 cm apart, with x from 0.25 to 4.25 and y from -99.5 to
            // -95.5. These are the values the far terrain is reduced to by a shift of (500000,
            // 7652000, 0).
            const double x = 0.2 * i + 0.25, y = 0.2 * j - 99.5, z = 0.01 * (i + j);
            // 17 significant digits bring a double back unchanged from text. Adding and
            // subtracting the offset costs less than a millionth of a millimetre, far below the
            // float step at these sizes, so both terrains end up as the same points.
            std::snprintf(line, sizeof line, "%.17g %.17g %.17g 200 100 50", x + 500000.0, y + 7652000.0, z);
            farPoints.push_back(line);
            std::snprintf(line, sizeof line, "%.17g %.17g %.17g 200 100 50", x, y, z);
            nearPoints.push_back(line);
        }
    const std::string farBase = far.write("site.ply", ply(farPoints));
    const std::string nearBase = near.write("site.ply", ply(nearPoints));
    std::map<std::string, std::vector<Rgb>> pixels;
    // The terrain near the origin, drawn with no shift, is the reference. The third run shows that
    // the comparison can fail at all: the same far file without a shift must give another picture.
    for (const auto& [name, base, shift] :
         {std::make_tuple("far", farBase, "auto"), std::make_tuple("near", nearBase, "none"),
          std::make_tuple("far_unshifted", farBase, "none")}) {
        const std::string png = far.path() + "/" + name + ".png";
        const ToolRun run = orna(
            {"-q", "snapshot", base, png, "--size", "200x200", "--view", "top", "--point-size", "1", "--shift", shift},
            {false, false, {}});
        ASSERT_EQ(run.status, 0) << name << run.err;
        pixels[name] = readPng(png).pixels;
        // Checked before the pictures are compared, since two that failed to load and came back
        // empty would count as equal.
        ASSERT_EQ(pixels[name].size(), 200u * 200u) << name;
    }
    EXPECT_TRUE(pixels["far"] == pixels["near"]);
    EXPECT_FALSE(pixels["far_unshifted"] == pixels["near"]);
}

// A flat square terrain: seen from the top (the default for a flat set) it
// fills its tile; from the front or the side it is a line; iso is between.
TEST(ToolSnapshot, EachViewLooksAlongItsAxis) {
    // A square of 10 by 10 metres at height 0, in one colour, so the palette has a single entry
    // and the height of the lit area tells from which side it was seen.
    ornatest::TempDir dir;
    std::vector<std::string> points;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j)
            points.push_back(std::to_string(i * 0.5) + " " + std::to_string(j * 0.5) + " 0 200 100 50");
    const std::string base = dir.write("flat.ply", ply(points));
    const Rgb black{0, 0, 0};
    std::map<std::string, Tile> tiles;
    std::map<std::string, std::vector<Rgb>> pixels;
    // The empty name stands for a run without --view. Its picture is later compared pixel by pixel
    // with the one from "top".
    for (const std::string view : {"", "top", "front", "side", "iso"}) {
        const std::string png = dir.path() + "/" + (view.empty() ? "auto" : view) + ".png";
        std::vector<std::string> args{"-q", "snapshot", base, png, "--size", "300x300", "--point-size", "2"};
        if (!view.empty()) args.insert(args.end(), {"--view", view});
        const ToolRun run = orna(args, {false, false, {}});
        ASSERT_EQ(run.status, 0) << view << run.err;
        const Picture picture = readPng(png);
        ASSERT_EQ(picture.width, 300);
        tiles[view] = tileOf(picture, 0, 300, 300, 1, black, {Rgb{200, 100, 50}});
        pixels[view] = picture.pixels;
    }
    EXPECT_TRUE(pixels[""] == pixels["top"]) << "the default view of a flat set is the top view";
    // Out of 300 rows 260 lie above the label, and the square must fill more than 200 of them.
    // From the front or the side it shrinks to a line, for which 6 rows leave room for the points'
    // thickness.
    EXPECT_GT(tiles["top"].height(), 200);
    EXPECT_LE(tiles["front"].height(), 6);
    EXPECT_LE(tiles["side"].height(), 6);
    EXPECT_GT(tiles["iso"].height(), 40);
    EXPECT_LT(tiles["iso"].height(), tiles["top"].height());
    for (const auto& [view, t] : tiles) EXPECT_GE(t.inPalette, t.lit * 99 / 100) << view;
}

// The picture is written whole and renamed into place: a link at its path is
// replaced, never followed; a replaced file keeps its mode; a failure to write
// (here a file-size limit, as on a full disk) leaves the earlier picture.
TEST(ToolSnapshot, TheOutputIsReplacedWholeNeverThroughALink) {
    // These runs share a display that the test provides. The tool then has no need to start a
    // server of its own, which would inherit the small file-size limit set further down.
    ASSERT_TRUE(ornatest::ensureDisplay()) << "no X display, and no Xvfb to start";
    ornatest::TempDir dir;
    const std::string base = dir.write("set.ply", ply({"0 0 0 255 0 0", "1 0 0 0 255 0", "0 1 0 0 0 255"}));
    const std::string png = dir.path() + "/out.png";
    const std::string victim = dir.write("victim.png", "not to be touched");
    // The output path is a link to another file. Opening it for writing in the usual way would go
    // through the link and overwrite that file's text.
    ASSERT_EQ(::symlink(victim.c_str(), png.c_str()), 0);
    const std::vector<std::string> args{"-q", "snapshot", base, png, "--size", "200x150"};
    const ToolRun first = orna(args, {true, false, {}});
    ASSERT_EQ(first.status, 0) << first.err;
    struct stat info {};
    // lstat describes the path itself. A plain stat would follow a link that was still there and
    // report a regular file, so the check would pass in either case.
    ASSERT_EQ(::lstat(png.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link is replaced by the picture";
    EXPECT_EQ(ornatest::readFile(victim), "not to be touched");
    EXPECT_EQ(readPng(png).width, 200);

    // A mode unlike the one a newly created file would normally get, so the next run has to carry
    // it over from the file it replaces.
    ASSERT_EQ(::chmod(png.c_str(), 0640), 0);
    const ToolRun second = orna(args, {true, false, {}});
    ASSERT_EQ(second.status, 0) << second.err;
    ASSERT_EQ(::stat(png.c_str(), &info), 0);
    // The mask keeps the permission bits, with setuid, setgid and sticky, and drops the file type
    // that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const std::string before = ornatest::readFile(png);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards. The limit is inherited
    // by the tool; the test itself writes no file while it is in force.
    small.rlim_cur = 2000;  // under the picture's size; the tool's own lines fit
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);  // inherited: a write past the limit fails with EFBIG
    ::setrlimit(RLIMIT_FSIZE, &small);
    // A larger picture with thicker points, so its bytes would differ from the earlier file's if
    // it had been put in place in spite of the error.
    const ToolRun failed =
        orna({"-q", "snapshot", base, png, "--size", "400x300", "--point-size", "9"}, {true, false, {}});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(failed.status, 1) << failed.err;
    // "File too large" is the system's text for EFBIG. The tool has to pass on the real cause, and
    // the next line makes sure that it does not blame the disk for it.
    EXPECT_NE(failed.err.find("'" + png + "' cannot be written: File too large"), std::string::npos) << failed.err;
    EXPECT_EQ(failed.err.find("disk space"), std::string::npos) << failed.err;
    EXPECT_EQ(ornatest::readFile(png), before);
    // A partial picture left beside the output would show up here; the sorted listing must contain
    // just the three files the test knows of.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"out.png", "set.ply", "victim.png"}));
}

// A set of 31 layers read under a limit of 6 descriptors: the layers take
// turns for the two there are, and every one loads.
TEST(ToolDescriptors, OpenUnderSixDescriptorsLoadsEveryLayer) {
#if defined(ORNA_SANITIZER)
    // UBSan's first check of each dynamic type opens a pipe, which a process
    // this starved of descriptors cannot: it reports a bad object instead.
    // The library's side runs under the sanitizers in library_faults_test.cpp.
    GTEST_SKIP() << "a sanitizer's checks take descriptors of their own";
#endif
    ornatest::TempDir dir;
    const std::string layer = ply({"1 2 3 9 9 9", "4 5 6 9 9 9", "7 8 9 9 9 9"});
    // The names run from s.T100.ply to s.T129.ply. With the base that makes 31 layers, each with
    // the same three points, so one number checks every one of them.
    for (int i = 0; i < 30; ++i) dir.write("s.T" + std::to_string(100 + i) + ".ply", layer);
    const std::string base = dir.write("s.ply", layer);
    // Repeated because the order in which the layers get their descriptors can change from run to
    // run; a single success could be luck.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // prlimit starts the tool with the limit already set, so standard input, output and error
        // take three of the six descriptors before the tool opens anything.
        const ToolRun run = runProgram("/usr/bin/prlimit", {"--nofile=6", ORNA_TOOL, "-q", "open", base, "--json"});
        ASSERT_EQ(run.status, 0) << run.err;
        Json::Value root;
        ASSERT_TRUE(Json::Reader().parse(run.out, root)) << run.out;
        ASSERT_EQ(root["layers"].size(), 31u);
        for (const Json::Value& l : root["layers"]) EXPECT_EQ(l["points"].asInt(), 3) << l["file"].asString();
        EXPECT_EQ(run.err, "");
    }
}

// A scan in a directory that refuses new files, its output made writable for
// the user: the output is rewritten in place, and the tool says so.
TEST(ToolConvert, AWritableOutputInAReadOnlyDirectoryIsRewrittenInPlace) {
    // Root is not bound by the directory's permission bits, so the tool must run as somebody else,
    // and only root may give files away and change the user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the tool as another user";
    ornatest::TempDir dir;
    const std::string scan = dir.write("scan.ptx", kScan1x5);
    // More than 2000 characters, longer than the converted file. A rewrite in place that did not
    // cut the file to its new length would leave dots at its end and fail the comparison. The
    // second output is shorter than the new text and covers growth.
    const std::string beside =
        dir.write("scan.ptx.ply", "an earlier output, longer than the new one will be" + std::string(2000, '.'));
    const std::string named = dir.write("named.ply", "an earlier named output");
    // Both outputs are handed to the unprivileged user, who may then write to them, while the
    // directory stays with root.
    for (const std::string& output : {beside, named}) ASSERT_EQ(::chown(output.c_str(), 65534, 65534), 0);
    // Readable and searchable for everyone but writable for nobody, so the tool can reach the
    // files by name but cannot create a temporary one beside them.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    // Sets user and group to 65534 and drops the supplementary groups; without the latter the
    // process would keep root's groups and perhaps rights that go with them.
    const std::vector<std::string> asNobody{"--reuid=65534", "--regid=65534", "--clear-groups", ORNA_TOOL, "-q",
                                            "convert"};
    std::vector<std::string> args = asNobody;
    args.push_back(scan);
    const ToolRun run = runProgram("/usr/bin/setpriv", args);
    args = asNobody;
    args.insert(args.end(), {scan, "-o", named});
    const ToolRun withOutput = runProgram("/usr/bin/setpriv", args);
    ::chmod(dir.path().c_str(), 0700);

    ornatest::TempDir clean;
    // The reference is converted in a directory of its own with normal permissions. Both outputs,
    // the default one and the one named with -o, must equal it byte for byte.
    const std::string copy = clean.write("scan.ptx", kScan1x5);
    ornatest::captureStdout([&] { Wrapper::ptx2ply(copy.c_str(), true); });
    for (const auto& [r, output] : {std::pair{run, beside}, std::pair{withOutput, named}}) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, output + ": 5 vertices\n");
        EXPECT_NE(r.err.find("orna: warning: '" + output +
                             "' was rewritten in place: its directory does not allow a "
                             "new file beside it\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(ornatest::readFile(output), ornatest::readFile(copy + ".ply"));
    }
}

}  // namespace

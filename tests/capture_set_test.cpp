/*
 * Opens capture sets from real files in a temporary directory and checks the layers, the printed
 * transcript and the files left on disk. A test writes a base file and its neighbours, passes the
 * base path to open(), which builds the object under a stdout capture, and then queries the object
 * and the text together. Companions are matched to the base by name and follow it as layers in
 * sorted order, while PTX scans in the directory are converted to PLY beside themselves. Tests
 * with a relative path change the process's working directory and put it back before checking the
 * result.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "ply_builder.h"
#include "text/ascii_case.h"
#include "test_support.h"

namespace {

using orna::test::Access;
using orna::test::Wrapper;

// `shift` and `colour` mark which file a layer came from: twoPoints(3, 30) gives the points (3, 0,
// 0) and (0, 3, 1), the first coloured 30 30 30 and the second 1 2 3.
std::string twoPoints(int shift, int colour) {
    orna::test::PlyBuilder ply;
    ply.element("vertex", 2).properties(orna::test::kPlyXyzRgb);
    ply.record(shift, 0, 0, colour, colour, colour).record(0, shift, 1, 1, 2, 3);
    return ply.str();
}

// Holds the object by pointer, so that it can be built inside the capture and handed out with what
// was printed.
struct Opened {
    std::unique_ptr<Wrapper> cloud;
    std::string out;
};

Opened open(const std::string& path) {
    Opened o;
    // A copy of its own, since data() gives a writable char* only on a string that is not const.
    std::string text = path;
    o.out = orna::test::captureStdout([&] { o.cloud = std::make_unique<Wrapper>(text.data()); });
    return o;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty, or it would match at each position.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(CaptureSet, TypicalOpeningTranscriptLayersAndQueries) {
    orna::test::TempDir dir;
    const std::string base = dir.write("scan.ply", twoPoints(1, 10));
    dir.write("scan.RGB.ply", twoPoints(2, 20));
    dir.write("scan.THERMAL.ply", twoPoints(3, 30));
    // The scan does not share the base's stem: it is converted because it lies in the same
    // directory, but its result is no layer of this set.
    dir.write("x.ptx", "1\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n5 6 7 0.5");

    const Opened o = open(base);
    // The transcript shows the directory upper-cased, so the placeholder is filled in the same
    // way.
    const std::string expected = replaceAll(orna::test::readFile(ORNA_TEST_DATA_DIR "/typical_opening.txt"), "@DIR@",
                                            ornapcl::upperAscii(dir.path()));
    // The golden file ends with a line break for editors; the transcript does not.
    EXPECT_EQ(o.out, expected.substr(0, expected.size() - 1));

    Wrapper& w = *o.cloud;
    ASSERT_EQ(w.nmodos(), 3u);
    EXPECT_EQ(Access::ncolores(w), 3u);
    EXPECT_EQ(Access::descripcion(w), (std::vector<std::string>{"XYZ", "RGB", "THERMAL"}));
    EXPECT_TRUE(Access::ficheroAbierto(w));
    // These queries return the layer's index, counted from the base at 0, or -1 when there is no
    // such layer.
    EXPECT_EQ(w.hayRGB(), 1);
    EXPECT_EQ(w.hayThermal(), 2);
    // Called under a capture to keep whatever it prints out of the test's own output.
    orna::test::captureStdout([&] { EXPECT_EQ(w.hayReflectance(), -1); });
    EXPECT_EQ(w.hayAcoustic(), -1);
    EXPECT_EQ(w.R(0, 0), 128) << "the base layer of a capture set is grey";
    EXPECT_EQ(w.R(1, 0), 20);
    EXPECT_EQ(w.G(2, 0), 30);
    EXPECT_EQ(w.X(2, 0), 3.0f);
    // The count of one layer, not the 6 points of all three.
    EXPECT_EQ(Access::npoints(w), 2);
    // The THERMAL layer's points are (3, 0, 0) and (0, 3, 1), so its largest x and y are both 3.
    EXPECT_EQ(Access::puntoMax(w).x, 3.0f) << "the box is the last layer's";
    EXPECT_EQ(Access::puntoMax(w).y, 3.0f);
    // The scan's matrix is the identity, so 5 6 7 comes out unmoved.
    EXPECT_EQ(orna::test::readFile(dir.path() + "/x.ptx.ply"),
              "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z"
              "\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha"
              "\nelement face 0\nproperty list uchar int vertex_indices\nend_header"
              "\n5.000000 6.000000 7.000000 127 255 0 255\n");
}

// One row describes a directory's contents; `files` and `directories` are names placed beside the
// base file, wherever that lies.
struct CompanionCase {
    const char* name;
    std::string baseRelative;        // the base file, relative to the temporary directory
    std::vector<std::string> files;  // beside the base file
    std::vector<std::string> directories;
    std::vector<std::string> descriptions;  // what the opening finds, base first
};
void PrintTo(const CompanionCase& c, std::ostream* os) { *os << c.name; }

class CompanionRule : public ::testing::TestWithParam<CompanionCase> {};

TEST_P(CompanionRule, FindsTheLayers) {
    const CompanionCase& c = GetParam();
    orna::test::TempDir dir;
    // The base may sit in a subdirectory, as in "x.ply/base.ply", which is why its parent is
    // created before anything is written.
    const std::filesystem::path base = std::filesystem::path(dir.path()) / c.baseRelative;
    std::filesystem::create_directories(base.parent_path());
    dir.write(c.baseRelative, twoPoints(1, 1));
    // write() is given names relative to the temporary directory, so the prefix and its slash are
    // cut off: with "/tmp/t", "/tmp/t/x.ply/x.rgb.ply" becomes "x.ply/x.rgb.ply".
    for (const std::string& name : c.files)
        dir.write((base.parent_path() / name).string().substr(dir.path().size() + 1), twoPoints(2, 2));
    for (const std::string& name : c.directories) std::filesystem::create_directory(base.parent_path() / name);
    const Opened o = open(base.string());
    EXPECT_EQ(Access::descripcion(*o.cloud), c.descriptions);
    EXPECT_EQ(o.cloud->nmodos(), c.descriptions.size());
}

// A companion is the search word, a dot, a tag without dots and ".ply", compared without regard to
// case. For "scan.day2.ply" the word is SCAN.DAY2, so scan.rgb.ply stays out. For "x.ply/base.ply"
// it is X, taken from the directory's name, so base.rgb.ply stays out. Two files whose tags differ
// only in case, as scan.A.ply and SCAN.a.ply, give two layers.
INSTANTIATE_TEST_SUITE_P(
    Names, CompanionRule,
    ::testing::Values(
        CompanionCase{"alone", "scan.ply", {}, {}, {"XYZ"}},
        CompanionCase{"mixed_case", "Scan.Ply", {"sCaN.rGb.PlY", "SCAN.thermal.ply"}, {}, {"XYZ", "RGB", "THERMAL"}},
        CompanionCase{
            "dots_in_the_base_name", "scan.day2.ply", {"scan.day2.rgb.ply", "scan.rgb.ply"}, {}, {"XYZ", "RGB"}},
        CompanionCase{"two_dots_is_no_companion", "scan.ply", {"scan.a.b.ply"}, {}, {"XYZ"}},
        CompanionCase{"empty_tag", "scan.ply", {"scan..ply"}, {}, {"XYZ", ""}},
        CompanionCase{"unknown_tag", "scan.ply", {"scan.foo.ply"}, {}, {"XYZ", "FOO"}},
        CompanionCase{"ply_not_at_the_end", "scan.ply.old", {"scan.rgb.ply.bak"}, {}, {"XYZ", "RGB"}},
        CompanionCase{"ply_in_a_directory_name", "x.ply/base.ply", {"x.rgb.ply", "base.rgb.ply"}, {}, {"XYZ", "RGB"}},
        CompanionCase{
            "directory_named_like_a_companion", "scan.ply", {"scan.rgb.ply"}, {"scan.other.ply"}, {"XYZ", "RGB"}},
        CompanionCase{
            "other_stems_and_no_dot", "scan.ply", {"other.rgb.ply", "scanrgb.ply", "xscan.rgb.ply"}, {}, {"XYZ"}},
        CompanionCase{"listing_order_is_sorted",
                      "scan.ply",
                      {"scan.b.ply", "scan.A.ply", "SCAN.a.ply"},
                      {},
                      {"XYZ", "A", "A", "B"}}),
    orna::test::caseName);

TEST(CaptureSet, FailureOutcomes) {
    orna::test::TempDir dir;
    {
        // The capital letter shows that this message repeats the path as the caller wrote it,
        // whereas the two later errors print it upper-cased.
        const std::string missing = dir.path() + "/Missing.ply";
        const Opened o = open(missing);
        EXPECT_EQ(o.out, "\n\nERROR el fichero no existe (" + missing + ")");
        EXPECT_FALSE(Access::ficheroAbierto(*o.cloud));
        EXPECT_EQ(o.cloud->nmodos(), 0u);
        EXPECT_EQ(Access::ncolores(*o.cloud), 0u);
        EXPECT_EQ(o.cloud->hayRGB(), -1);
    }
    {
        const Opened o = open("");
        EXPECT_EQ(o.out, "\n\nERROR el fichero no existe ()");
    }
    {
        const std::string text = dir.write("scan.txt", twoPoints(1, 1));
        const Opened o = open(text);
        EXPECT_EQ(o.out, "\n\nERROR el fichero no es PLY (" + ornapcl::upperAscii(text) + ")");
        // The flag says that the file was found, not that anything was loaded: it is true here
        // with no layer at all.
        EXPECT_TRUE(Access::ficheroAbierto(*o.cloud));
        EXPECT_EQ(o.cloud->nmodos(), 0u);
    }
    {
        dir.write("scan.ply", twoPoints(1, 1));
        const std::string previous = std::filesystem::current_path().string();
        // A bare file name has no directory part, and it exists only relative to the working
        // directory, so the test has to move there.
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        const Opened o = open("scan.ply");
        // Restored before the checks, because the working directory belongs to the whole process
        // and the tests after this one use it too.
        ASSERT_EQ(::chdir(previous.c_str()), 0);
        EXPECT_EQ(o.out, "\n\nERROR el fichero no tiene path (SCAN.PLY)");
        EXPECT_TRUE(Access::ficheroAbierto(*o.cloud));
        EXPECT_EQ(o.cloud->nmodos(), 0u);
        // The failed object is whole: it copies and still takes layers.
        Wrapper copy(*o.cloud);
        orna::test::captureStdout([&] { copy.leerFicheroPLY_PCL((dir.path() + "/scan.ply").c_str(), false); });
        EXPECT_EQ(copy.nmodos(), 1u);
    }
}

TEST(CaptureSet, UnlistableDirectoryLoadsTheBaseAlone) {
    // A path of backslashes alone is cut at the last one, which here names a directory that does not exist.
    orna::test::TempDir dir;
    // On Linux this is a single file whose name contains a backslash; no directory "p" is created.
    dir.write("p\\scan.ply", twoPoints(1, 7));
    dir.write("p\\scan.rgb.ply", twoPoints(1, 7));
    const std::string previous = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const Opened o = open("p\\scan.ply");
    ASSERT_EQ(::chdir(previous.c_str()), 0);
    // The failed listing is reported with 0 files found, and the opening goes on to the base file,
    // which it reads by the path the caller gave.
    EXPECT_NE(o.out.find("\nPalabra a buscar en el resto de fichero:SCAN\nsearch_path: P/*.*\nERROR hFind\nFicheros "
                         "encontrados: 0\n--------------------------------"),
              std::string::npos)
        << o.out;
    // The second file would be an RGB companion if the listing had worked, so one layer shows that
    // it was not found.
    ASSERT_EQ(o.cloud->nmodos(), 1u);
    // The 7 comes from the file; a base opened with companions shows 128 instead.
    EXPECT_EQ(o.cloud->R(0, 0), 7) << "alone, the base layer keeps its colours";
}

// A backslash in a directory's name is part of the name: the opener lists the
// directory the caller named, and converts and loads nothing of the directory
// whose name is the text before the backslash.
TEST(CaptureSet, BackslashInADirectoryNameIsPartOfTheName) {
    orna::test::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/bs/a\\b");
    // The directory that a cut at the backslash would reach. The THERMAL layer and the scan placed
    // in it are bait: either would leave a visible trace if it were listed.
    std::filesystem::create_directories(dir.path() + "/bs/a");
    const std::string base = dir.write("bs/a\\b/facade.ply", twoPoints(1, 7));
    dir.write("bs/a\\b/facade.rgb.ply", twoPoints(2, 20));
    dir.write("bs/a/facade.thermal.ply", twoPoints(3, 30));
    dir.write("bs/a/scan.ptx", "1\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n5 6 7 0.5");
    const Opened o = open(base);
    const std::string upper = ornapcl::upperAscii(dir.path());
    // The path is printed upper-cased, but the directories on disk are lower case. The RGB layer
    // can be found only if the listing uses the caller's own spelling.
    EXPECT_NE(o.out.find("\nPalabra a buscar en el resto de fichero:FACADE\nsearch_path: " + upper + "/BS/A\\B/*.*"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(Access::descripcion(*o.cloud), (std::vector<std::string>{"XYZ", "RGB"}));
    EXPECT_EQ(o.cloud->R(1, 0), 20);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/bs/a/scan.ptx.ply")) << "nothing written where nobody asked";
}

TEST(CaptureSet, RepeatedOpeningsNeverConvertAConvertedFile) {
    orna::test::TempDir dir;
    const std::string base = dir.write("scan.ply", twoPoints(1, 1));
    dir.write("scan.ptx", "1\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n1 2 3 0\n4 5 6 1");
    std::vector<std::string> seen;
    // The first opening writes scan.ptx.ply but does not load it. From the second on it is in the
    // listing and matches as a companion with the tag PTX.
    for (int opening = 1; opening <= 3; ++opening) {
        const Opened o = open(base);
        seen.push_back(std::to_string(o.cloud->nmodos()));
        if (opening > 1) {
            // The name carries both markers, ".ptx" and ".ply". It must be taken as a PLY layer
            // and not as a scan to convert.
            EXPECT_NE(o.out.find("\nFichero 3: scan.ptx.ply\t-PLY-\t-PTX- OK\n---"), std::string::npos) << o.out;
            EXPECT_EQ(Access::descripcion(*o.cloud), (std::vector<std::string>{"XYZ", "PTX"}));
            // "PTX" is no tag the reader knows: an untagged, grey layer of the converted points.
            EXPECT_EQ(o.cloud->X(1, 1), 4.0f);
            EXPECT_EQ(o.cloud->R(1, 1), 128);
        }
    }
    // Layers per opening: the base alone, then base and converted scan, and no further growth at
    // the third.
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "2"}));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // The exact list rules out a scan.ptx.ply.ply from converting the result again, as well as any
    // temporary file left behind.
    EXPECT_EQ(names, (std::vector<std::string>{"scan.ply", "scan.ptx", "scan.ptx.ply"}));
}

TEST(CaptureSet, SpecialFilesLoadAsUnreadableWithoutHanging) {
    orna::test::TempDir dir;
    const std::string base = dir.write("scan.ply", twoPoints(1, 1));
    // Nobody writes to either FIFO, so an opening that waited for data from the companion or the
    // scan would never return.
    ASSERT_EQ(::mkfifo((dir.path() + "/scan.rgb.ply").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir.path() + "/scan.ptx").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("nowhere.ply", (dir.path() + "/scan.thermal.ply").c_str()), 0);
    const Opened o = open(base);
    // Unreadable companions still take their place as layers, so the indices keep matching the
    // descriptions. ASSERT, because layers 1 and 2 are indexed below.
    ASSERT_EQ(o.cloud->nmodos(), 3u);
    EXPECT_EQ(Access::descripcion(*o.cloud), (std::vector<std::string>{"XYZ", "RGB", "THERMAL"}));
    EXPECT_EQ(Access::nubes(*o.cloud)[1]->size(), 0u);
    EXPECT_EQ(Access::nubes(*o.cloud)[2]->size(), 0u);
    // A scan that yields nothing still leaves an output, which ends after the two fixed header
    // lines, before any vertex count.
    EXPECT_EQ(orna::test::readFile(dir.path() + "/scan.ptx.ply"), "ply\nformat ascii 1.0\n");
}

}  // namespace

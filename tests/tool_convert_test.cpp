// orna convert: beside the scan or where -o says, many inputs at once, the
// scan options against the library's own conversion, a read-only directory.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;
using orna::test::copySamples;
using orna::test::kScan1x5;
using orna::test::lines;
using orna::test::onRamp;
using orna::test::plyRows;
using orna::test::runProgram;
using orna::test::runTool;
using orna::test::ToolRun;
using orna::test::words;
using orna::test::Wrapper;
using Rgb = std::array<int, 3>;

TEST(ToolConvert, WritesBesideTheScanColouredByIntensityOrByItsOwnRgb) {
    orna::test::TempDir dir;
    copySamples(dir);
    const std::string scan = dir.path() + "/scan/facade.ptx";
    const std::vector<std::string> ptxLines = lines(orna::test::readFile(scan));
    const int declared = std::stoi(ptxLines.at(0)) * std::stoi(ptxLines.at(1));
    std::vector<Rgb> own;
    // Ten header lines come first: the two counts, four rows of three numbers and four rows of
    // four. Index 10 is therefore the first point.
    for (std::size_t i = 10; i < ptxLines.size(); ++i) {
        const std::vector<std::string> w = words(ptxLines[i]);
        ASSERT_EQ(w.size(), 7u) << "x y z intensity r g b";
        own.push_back({std::stoi(w[4]), std::stoi(w[5]), std::stoi(w[6])});
    }
    // Holds only if the sample is a single scan with a row for every grid cell; a second header
    // would already have failed the seven-word check.
    ASSERT_EQ(own.size(), static_cast<std::size_t>(declared));

    // Both passes write the same output path, so the second also has to replace the file left by
    // the first.
    for (const bool rgb : {false, true}) {
        std::vector<std::string> args{"--quiet", "convert", scan};
        if (rgb) args.emplace_back("--rgb");
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, scan + ".ply: " + std::to_string(declared) + " vertices\n");
        const auto rows = plyRows(scan + ".ply");
        ASSERT_EQ(rows.size(), own.size());
        int asOwn = 0, ramp = 0;
        // Each row is tested against both colourings, and a comparison adds 1 when it holds. The
        // checks below want all of one and none of the other, so the sample's own colours must lie
        // off the intensity ramp throughout.
        for (std::size_t j = 0; j < rows.size(); ++j) {
            const Rgb c{std::stoi(rows[j].at(3)), std::stoi(rows[j].at(4)), std::stoi(rows[j].at(5))};
            asOwn += c == own[j];
            ramp += onRamp(c[0], c[1], c[2]);
        }
        const int all = static_cast<int>(rows.size());
        EXPECT_EQ(asOwn, rgb ? all : 0) << (rgb ? "--rgb" : "default");
        EXPECT_EQ(ramp, rgb ? 0 : all) << (rgb ? "--rgb" : "default");
    }
}

// Many inputs, files and a directory (its *.ptx in any case, nothing else), a
// file named twice, and two that fail: every good one converted as ptx2ply
// converts it alone, every failure named, and the status says one failed.
TEST(ToolConvert, ManyInputsAtOnceEachAsAloneAndEachFailureNamed) {
    // `alone` receives copies of the good scans, converted one by one through the library in this
    // process; their outputs are the reference for the tool's parallel run in `dir`.
    orna::test::TempDir dir, alone;
    // The scans differ on purpose: B.PTX has an upper-case extension, c.ptx has points with no
    // intensity, and d.ptx lies outside the directory and is named by itself.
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
        orna::test::captureStdout([&] { Wrapper::ptx2ply(copy.c_str(), true); });
    }
    dir.write("scans/notes.txt", "1\n1\n");
    dir.write("bad.ptx", "not a scan\n");
    const std::string d = dir.path() + "/d.ptx";

    // The directory stands for three scans; with d, bad and gone that makes six inputs. The last
    // path spells scans/a.ptx another way and must not add a seventh, hence "4 of 6" below.
    const ToolRun run = runTool({"convert", dir.path() + "/scans", d, dir.path() + "/bad.ptx", dir.path() + "/gone.ptx",
                                 dir.path() + "/scans/../scans/a.ptx", "-j", "3"});
    EXPECT_EQ(run.status, 1) << run.err;
    for (const auto& [name, text] : scans) {
        const std::string output = dir.path() + "/" + name + ".ply";
        const std::string expected = orna::test::readFile(alone.path() + "/" + name + ".ply");
        EXPECT_EQ(orna::test::readFile(output), expected) << name;
        const std::string header = expected.substr(0, expected.find("end_header"));
        // The header is cut at "element vertex ", so its words begin element, vertex, count, and
        // index 2 is the number: 5 for a.ptx, made from kScan1x5.
        const std::string vertices = words(header.substr(header.find("element vertex "))).at(2);
        // Looked up one by one since three jobs may finish in any order; the line count below then
        // rules out extra lines.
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
    orna::test::TempDir dir;
    const std::string scan = dir.write("scan.ptx", kScan1x5);
    ::mkdir((dir.path() + "/out").c_str(), 0755);
    const std::string output = dir.path() + "/out/named.ply";
    const ToolRun run = runTool({"-q", "convert", scan, "-o", output});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, output + ": 5 vertices\n");
    // Checked before the library runs, because ptx2ply then writes this very path as the
    // reference.
    EXPECT_FALSE(fs::exists(scan + ".ply"));
    orna::test::captureStdout([&] { Wrapper::ptx2ply(scan.c_str(), true); });
    EXPECT_EQ(orna::test::readFile(output), orna::test::readFile(scan + ".ply"));

    // Under a name of the PLY files -o writes: another link to the scan.
    const std::string link = dir.path() + "/scan-link.ply";
    // A hard link shares the scan's inode under another name, so comparing paths would not reveal
    // that writing here destroys the input.
    ASSERT_EQ(::link(scan.c_str(), link.c_str()), 0);
    const ToolRun self = runTool({"-q", "convert", scan, "--output=" + link});
    EXPECT_EQ(self.status, 1);
    EXPECT_NE(self.err.find("is the scan itself"), std::string::npos) << self.err;
    EXPECT_EQ(orna::test::readFile(scan), kScan1x5);
}

// --all-scans, --registered and --rgb on the real multi-scan and rotated
// scans write what convertScan writes with the same options, byte for byte
// (convert_scan_test.cpp works out those files' numbers by hand).
TEST(ToolConvert, AllScansRegisteredAndRgbWriteWhatTheLibraryWritesWithThem) {
    ORNA_REQUIRE_FIXTURE(multiple, "ptx/pdal_multiple-and-transform.ptx");
    ORNA_REQUIRE_FIXTURE(complex, "ptx/pdal_complex-transform.ptx");
    struct Case {
        const std::string& fixture;
        std::vector<std::string> flags;
        bool allScans, registered, intensityColour;
    };
    // Without --rgb the matching library option is intensityColour true; --rgb turns it off. Flags
    // and booleans of a row must be changed together, since one drives the tool and the other the
    // library.
    const Case cases[] = {{multiple, {}, false, false, true},
                          {multiple, {"--all-scans"}, true, false, true},
                          {multiple, {"--registered"}, false, true, true},
                          {multiple, {"--all-scans", "--registered"}, true, true, true},
                          {complex, {"--registered", "--rgb"}, false, true, false}};
    std::set<std::string> outputs;
    for (const Case& c : cases) {
        std::string label = fs::path(c.fixture).filename().string();
        for (const std::string& flag : c.flags) label += " " + flag;
        // New directories per case keep an earlier output from passing for this one, and having
        // two keeps the tool and the library from writing the same scan.ptx.ply.
        orna::test::TempDir dir, library;
        const std::string scan = dir.path() + "/scan.ptx", reference = library.path() + "/scan.ptx";
        fs::copy(c.fixture, scan);
        fs::copy(c.fixture, reference);
        TORVEN_PCL::ConvertOptions options;
        options.allScans = c.allScans;
        options.registered = c.registered;
        options.intensityColour = c.intensityColour;
        TORVEN_PCL::ConvertResult expected;
        orna::test::captureStdout([&] { expected = Wrapper::convertScan(reference.c_str(), options); });
        ASSERT_TRUE(expected.ok) << label << ": " << expected.error;

        std::vector<std::string> args{"-q", "convert", scan};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.status, 0) << label << run.err;
        EXPECT_EQ(run.out.rfind(scan + ".ply: " + std::to_string(expected.writtenPoints) + " vertices", 0), 0u)
            << label << run.out;
        const std::string written = orna::test::readFile(scan + ".ply");
        EXPECT_EQ(written, orna::test::readFile(reference + ".ply")) << label;
        outputs.insert(written);
    }
    // Five different files are required: if two cases gave equal bytes the set would be smaller,
    // which catches an option ignored by tool and library alike.
    EXPECT_EQ(outputs.size(), std::size(cases)) << "each option changes what is written";
}

// A scan in a directory that refuses new files, its output made writable for
// the user: the output is rewritten in place, and the tool says so.
TEST(ToolConvert, AWritableOutputInAReadOnlyDirectoryIsRewrittenInPlace) {
    // Root is needed for chown and for setpriv's change of user, yet the tool itself must not run
    // as root, since root may create files in a directory whatever its mode.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the tool as another user";
    orna::test::TempDir dir;
    const std::string scan = dir.write("scan.ptx", kScan1x5);
    // The 2000 extra dots make the old file longer than the new one; a rewrite that did not cut it
    // would leave a tail for the byte comparison to find.
    const std::string beside =
        dir.write("scan.ptx.ply", "an earlier output, longer than the new one will be" + std::string(2000, '.'));
    const std::string named = dir.write("named.ply", "an earlier named output");
    for (const std::string& output : {beside, named}) ASSERT_EQ(::chown(output.c_str(), 65534, 65534), 0);
    // TempDir makes its directory with mode 0700, closed to the other user. 0555 lets that user
    // enter and read it but not create files there.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    // setpriv takes its own options first and then the program, so the tool's arguments follow
    // ORNA_TOOL. --clear-groups drops the supplementary groups of the calling process.
    const std::vector<std::string> asNobody{"--reuid=65534", "--regid=65534", "--clear-groups", ORNA_TOOL, "-q",
                                            "convert"};
    std::vector<std::string> args = asNobody;
    args.push_back(scan);
    const ToolRun run = runProgram("/usr/bin/setpriv", args);
    args = asNobody;
    args.insert(args.end(), {scan, "-o", named});
    const ToolRun withOutput = runProgram("/usr/bin/setpriv", args);
    ::chmod(dir.path().c_str(), 0700);

    orna::test::TempDir clean;
    const std::string copy = clean.write("scan.ptx", kScan1x5);
    orna::test::captureStdout([&] { Wrapper::ptx2ply(copy.c_str(), true); });
    for (const auto& [r, output] : {std::pair{run, beside}, std::pair{withOutput, named}}) {
        // Rewriting in place counts as success: status 0, the usual result line, and the warning
        // is expected even with -q.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, output + ": 5 vertices\n");
        EXPECT_NE(r.err.find("orna: warning: '" + output +
                             "' was rewritten in place: its directory does not allow a "
                             "new file beside it\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(orna::test::readFile(output), orna::test::readFile(copy + ".ply"));
    }
}

}  // namespace

// The orna tool under faults of its surroundings: standard descriptors closed,
// standard output full or a pipe nobody reads, few descriptors, a file that
// reads back empty or changes while it is opened, names that are not UTF-8,
// coordinates too far for the renderer. One table, a case for each fault.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "escape_decoding.h"
#include "ply_builder.h"
#include "test_support.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;
using orna::test::expand;
using orna::test::RunOptions;
using orna::test::Stream;
using orna::test::ToolRun;
using Wrapper = TORVEN_PCL::PointCloudWrapper;

// A scan of 2 x 3 points with intensities, unlike for each `seed`.
std::string smallScan(int seed) {
    std::string text = "2\n3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
    for (int i = 0; i < 6; ++i)
        text += std::to_string(i) + " " + std::to_string(seed) + " " + std::to_string(i * seed % 7) + " 0." +
                std::to_string((i + seed) % 10) + "\n";
    return text;
}

std::string plyOf(const std::vector<std::vector<double>>& points) {
    orna::test::PlyBuilder file;
    file.element("vertex", points.size()).properties(orna::test::kPlyXyzRgb);
    for (const std::vector<double>& p : points) file.record(p);
    return file.str();
}

// A facade of 30 x 30 points, x and z `spread` apart, at `x0` along x.
std::string facadeAt(double x0, double z0, double spread) {
    std::vector<std::vector<double>> points;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j) points.push_back({x0 + i * spread, 6.0, z0 + j * spread, 250, 200, 20});
    return plyOf(points);
}

// A file of /sys whose size says a page and whose read gives nothing, or "".
std::string sysFileThatReadsEmpty() {
    std::error_code error;
    for (const auto& cache : fs::directory_iterator("/sys/kernel/slab", error)) {
        std::string path = cache.path().string() + "/validate";
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || info.st_size == 0 || !S_ISREG(info.st_mode)) continue;
        if (orna::test::readFile(path).empty() && ::access(path.c_str(), R_OK) == 0) return path;
    }
    return "";
}

const char* const kNames[] = {"b.ply", "b.\xff.ply", "b.\xc3\xbf.ply", "b.a\\b.ply"};

// The files every case can name.
void writeFaultFixtures(const orna::test::TempDir& dir) {
    for (const char* sub : {"one", "scans", "many", "names", "far"}) ::mkdir((dir.path() + "/" + sub).c_str(), 0755);
    dir.write("set.ply", plyOf({{0, 0, 0, 255, 0, 0}, {1, 0, 0, 0, 255, 0}, {0, 1, 0, 0, 0, 255}}));
    dir.write("one/one.ptx", smallScan(1));
    for (int i = 0; i < 3; ++i) dir.write(std::string("scans/") + char('a' + i) + ".ptx", smallScan(i + 2));
    for (int i = 0; i < 40; ++i) dir.write("many/s" + std::to_string(100 + i) + ".ptx", smallScan(i));
    for (const char* name : kNames) dir.write(std::string("names/") + name, plyOf({{0, 0, 0, 1, 2, 3}}));
    // Points 200 km apart at 1e12, where a float steps by 65536; a facade at
    // 1e20, whose x all round to one float; and one whose every coordinate does.
    dir.write("far/e12.ply", facadeAt(1e12, 0, 2e5));
    dir.write("far/e20.ply", facadeAt(1e20, 0, 0.3));
    dir.write("far/all20.ply", facadeAt(1e20, 1e20, 0.3));
    if (const std::string sys = sysFileThatReadsEmpty(); !sys.empty())
        ::symlink(sys.c_str(), (dir.path() + "/sys.ply").c_str());
}

// What the library itself writes for `scan`: the oracle of the tool's outputs.
std::string converted(const std::string& scan, const std::string& output) {
    TORVEN_PCL::ConvertOptions options;
    options.output = output.c_str();
    const orna::test::QuietStdout quiet;
    return Wrapper::convertScan(scan.c_str(), options).ok ? orna::test::readFile(output) : "";
}

std::vector<std::string> temporariesIn(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().filename().string().rfind(".orna-tmp-", 0) == 0) found.push_back(entry.path().string());
    return found;
}

// -j 1 over scans/ a, b and c with standard output failing at the first result:
// a is converted, then the run stops; nothing of b and c, nothing half-written.
void stoppedAfterTheFirstScan(const std::string& dir, const ToolRun&) {
    EXPECT_EQ(orna::test::readFile(dir + "/scans/a.ptx.ply"), converted(dir + "/scans/a.ptx", dir + "/a.reference"));
    EXPECT_FALSE(fs::exists(dir + "/scans/b.ptx.ply"));
    EXPECT_FALSE(fs::exists(dir + "/scans/c.ptx.ply"));
    EXPECT_EQ(temporariesIn(dir), std::vector<std::string>{});
}

// No line of the tool or the library inside the output.
void outputAsTheLibraryWritesIt(const std::string& dir, const ToolRun&) {
    EXPECT_EQ(orna::test::readFile(dir + "/one/one.ptx.ply"), converted(dir + "/one/one.ptx", dir + "/one.reference"));
}

void everyScanConverted(const std::string& dir, const ToolRun&) {
    for (int i = 0; i < 40; ++i) {
        const std::string scan = dir + "/many/s" + std::to_string(100 + i) + ".ptx";
        EXPECT_EQ(orna::test::readFile(scan + ".ply"), converted(scan, dir + "/reference")) << scan;
    }
}

// Each layer's file and description, through Python's own reading of JSON and
// of file names (os.fsencode): the bytes of the names on disk.
void namesGiveTheirBytesBackToPython(const std::string& dir, const ToolRun& run) {
    const std::string json = dir + "/layers.json";
    std::FILE* out = std::fopen(json.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(run.out.data(), 1, run.out.size(), out);
    std::fclose(out);
    const ToolRun python = orna::test::runProgram(
        "/usr/bin/python3",
        {"-c",
         "import json, os, sys\n"
         "for layer in json.load(open(sys.argv[1], encoding='utf-8'))['layers']:\n"
         "    print(os.fsencode(layer['file']).hex(), os.fsencode(layer['description']).hex())\n",
         json},
        {true, true, {"LC_ALL=C.UTF-8", "PYTHONUTF8=1"}});
    ASSERT_EQ(python.status, 0) << python.err;
    const auto hex = [](const std::string& bytes) {
        std::string text;
        char digits[3];
        for (const char c : bytes) {
            std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
            text += digits;
        }
        return text;
    };
    std::set<std::string> expected, got;
    for (const char* name : kNames) {
        const std::string n(name), tag = n == "b.ply" ? "XYZ" : n.substr(2, n.size() - 6);
        std::string upper = tag;
        for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        expected.insert(hex(dir + "/names/" + n).append(" ").append(hex(upper)));
    }
    std::istringstream lines(python.out);
    for (std::string line; std::getline(lines, line);) got.insert(line);
    EXPECT_EQ(got, expected) << run.out;
}

// The table's descriptions, read back through its escapes, are the tags.
void tableGivesTheTagsBack(const std::string&, const ToolRun& run) {
    EXPECT_TRUE(orna::test::wellFormedUtf8(run.out)) << run.out;
    std::set<std::string> descriptions;
    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line);  // "capture set ...: 4 layers"
    std::getline(lines, line);  // the column names
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string index, shown, why, bytes;
        words >> index >> shown;
        EXPECT_TRUE(orna::test::decodePrintable(shown, bytes, why)) << why << ": " << shown;
        descriptions.insert(bytes);
    }
    EXPECT_EQ(descriptions, (std::set<std::string>{"XYZ", "\xff", "\xc3\xbf", "A\\B"})) << run.out;
}

// The one tile shows the points: at least `least` pixels not of the black background.
template <int least>
void tileDrawn(const std::string& dir, const ToolRun& run) {
    const orna::test::Picture picture = orna::test::readPng(dir + "/far.png");
    ASSERT_EQ(picture.width, 320) << run.err;
    int lit = 0;
    for (int y = 0; y < picture.height - 40; ++y)  // above the label
        for (int x = 0; x < picture.width; ++x) lit += picture.at(x, y) != std::array<int, 3>{0, 0, 0};
    EXPECT_GE(lit, least);
}

struct FaultCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's directory
    RunOptions options;
    int status;
    std::vector<std::string> errHas;  // "@" likewise
    void (*check)(const std::string& dir, const ToolRun& run);
    const char* needs;  // a fixture file this machine may not give; the case is skipped without it
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

RunOptions streams(Stream in, Stream out, Stream err) {
    RunOptions options;
    options.in = in;
    options.out = out;
    options.err = err;
    return options;
}
RunOptions stdoutTo(Stream out) { return streams(Stream::captured, out, Stream::captured); }
RunOptions withEnvironment(RunOptions options, const std::string& entry) {
    options.env.push_back(entry);
    return options;
}

RunOptions openFilesUpTo(int limit) {
    RunOptions options;
    options.openFiles = limit;
    return options;
}
RunOptions namedTemporariesAnd(RunOptions options) {
    options.env.push_back(orna::test::withoutUnnamedTemporaries());
    return options;
}
// A snapshot without a display: the tool's private Xvfb.
const RunOptions kRendering{false, false, {}};

const std::string kFullDisk = "orna: cannot write the results to standard output: No space left on device";

class ToolFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ToolFaults, AreReportedAndLeaveEveryFileWhole) {
    const FaultCase& c = GetParam();
    orna::test::TempDir dir;
    writeFaultFixtures(dir);
    if (c.needs && !fs::exists(fs::symlink_status(expand(c.needs, dir.path()))))
        GTEST_SKIP() << "this machine has nothing for " << c.needs;
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(expand(a, dir.path()));
    const ToolRun run = orna::test::runTool(args, c.options);
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& m : c.errHas)
        EXPECT_NE(run.err.find(expand(m, dir.path())), std::string::npos) << "no '" << m << "' in:\n" << run.err;
    if (c.check) c.check(dir.path(), run);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolFaults,
    ::testing::Values(
        // Closed standard descriptors: no file opens on them, and a closed standard output is a write error.
        FaultCase{"all_three_descriptors_closed",
                  {"convert", "@/one/one.ptx"},
                  streams(Stream::closed, Stream::closed, Stream::closed),
                  1,
                  {},
                  outputAsTheLibraryWritesIt,
                  nullptr},
        FaultCase{"standard_output_closed",
                  {"-q", "open", "@/set.ply"},
                  stdoutTo(Stream::closed),
                  1,
                  {"orna: cannot write the results: standard output is closed\n"},
                  nullptr,
                  nullptr},
        // A file whose size says bytes and whose read gives none.
        FaultCase{"file_that_reads_back_empty",
                  {"-q", "open", "@/sys.ply"},
                  {},
                  1,
                  {"'@/sys.ply' is empty: reading it gives no byte, though its size says "},
                  nullptr,
                  "@/sys.ply"},
        // Results that cannot be written.
        FaultCase{"table_to_a_full_disk",
                  {"-q", "open", "@/set.ply"},
                  stdoutTo(Stream::full),
                  1,
                  {kFullDisk},
                  nullptr,
                  nullptr},
        FaultCase{"json_to_a_full_disk",
                  {"-q", "open", "--json", "@/set.ply"},
                  stdoutTo(Stream::full),
                  1,
                  {kFullDisk},
                  nullptr,
                  nullptr},
        FaultCase{"help_to_a_full_disk", {"--help"}, stdoutTo(Stream::full), 1, {kFullDisk}, nullptr, nullptr},
        FaultCase{"version_to_a_full_disk", {"--version"}, stdoutTo(Stream::full), 1, {kFullDisk}, nullptr, nullptr},
        FaultCase{
            "conversions_to_a_full_disk",
            {"-q", "convert", "-j", "1", "@/scans"},
            namedTemporariesAnd(stdoutTo(Stream::full)),
            1,
            {kFullDisk + "; stopped after converting 1 of 3 scans; not converted: '@/scans/b.ptx', '@/scans/c.ptx'\n"},
            stoppedAfterTheFirstScan,
            nullptr},
        // A pipe nobody reads stops a conversion: no death by SIGPIPE without a word.
        FaultCase{"conversions_into_a_closed_pipe",
                  {"-q", "convert", "-j", "1", "@/scans"},
                  namedTemporariesAnd(stdoutTo(Stream::brokenPipe)),
                  1,
                  {"orna: cannot write the results: nothing reads standard output any more (broken pipe); stopped "
                   "after converting 1 of 3 scans; not converted: '@/scans/b.ptx', '@/scans/c.ptx'\n"},
                  stoppedAfterTheFirstScan,
                  nullptr},
        // -j beyond what the limit of open files allows.
        FaultCase{"jobs_beyond_the_limit_of_open_files",
                  {"-q", "convert", "-j", "64", "@/many"},
                  openFilesUpTo(24),
                  0,
                  {"orna: warning: -j 64: the limit of 24 open files (ulimit -n) leaves room for "},
                  everyScanConverted,
                  nullptr},
        // Without -j, one conversion per thread the library may use: ORNA_THREADS caps the machine's.
        FaultCase{"jobs_of_ORNA_THREADS_beyond_the_limit_of_open_files",
                  {"-q", "convert", "@/many"},
                  withEnvironment(openFilesUpTo(24), "ORNA_THREADS=37"),
                  0,
                  {"orna: warning: one conversion per thread (37): the limit of 24 open files (ulimit -n) leaves "
                   "room for "},
                  everyScanConverted,
                  nullptr},
        // Names that are not UTF-8, and a backslash, given back byte for byte.
        FaultCase{"names_in_json",
                  {"-q", "open", "--json", "@/names/b.ply"},
                  {},
                  0,
                  {},
                  namesGiveTheirBytesBackToPython,
                  nullptr},
        FaultCase{"names_in_the_table", {"-q", "open", "@/names/b.ply"}, {}, 0, {}, tableGivesTheTagsBack, nullptr},
        // Coordinates too far for the renderer's floats are drawn shifted, with a warning: here
        // as the files hold them (--shift none), where no shift of the library's brings them near.
        FaultCase{
            "snapshot_at_1e12",
            {"-q", "snapshot", "@/far/e12.ply", "@/far.png", "--size", "320x240", "--shift", "none"},
            kRendering,
            0,
            {"orna: warning: coordinates of magnitude up to 1.00001e+12, where 32-bit floats step by a millimetre or "
             "more: the points are drawn relative to the centre of their box, ("},
            tileDrawn<500>,
            nullptr},
        FaultCase{"snapshot_at_1e20",
                  {"-q", "snapshot", "@/far/e20.ply", "@/far.png", "--size", "320x240", "--shift", "none"},
                  kRendering,
                  0,
                  {"orna: warning: coordinates of magnitude up to 1e+20"},
                  tileDrawn<100>,
                  nullptr},
        FaultCase{"snapshot_of_points_that_collapse_at_1e20",
                  {"-q", "snapshot", "@/far/all20.ply", "@/far.png", "--size", "320x240", "--shift", "none"},
                  kRendering,
                  0,
                  {"orna: warning: coordinates of magnitude up to 1e+20"},
                  tileDrawn<1>,
                  nullptr}),
    orna::test::caseName);

// ---------------------------------------------------------------------------
// A base file truncated and written again, over and over, while the tool
// opens it: whatever each run reads, it ends with a status, never a signal.
TEST(ToolRace, ABaseRewrittenWhileItIsOpenedNeverCrashesTheTool) {
    orna::test::TempDir dir;
    const std::string content = plyOf({{0, 0, 0, 255, 0, 0}, {1, 0, 0, 0, 255, 0}, {0, 1, 0, 0, 0, 255}});
    const std::string base = dir.write("race.ply", content);
    std::atomic<bool> done{false};
    std::thread rewriter([&] {
        while (!done.load()) {
            std::FILE* file = std::fopen(base.c_str(), "r+b");
            if (!file) continue;
            (void)::ftruncate(::fileno(file), 0);
            std::fwrite(content.data(), 1, content.size(), file);
            std::fclose(file);
            std::this_thread::sleep_for(std::chrono::microseconds(100));  // whole for a while, too
        }
    });
    std::map<int, int> statuses;  // runs of each status
    const auto start = std::chrono::steady_clock::now();
    int runs = 0;
    for (; runs < 100 && std::chrono::steady_clock::now() - start < std::chrono::seconds(40); ++runs) {
        const ToolRun run = orna::test::runTool({"-q", "open", "--no-convert", base});
        ++statuses[run.status];
        if (run.status != 0 && run.status != 1) {
            ADD_FAILURE() << "run " << runs << " ended with status " << run.status << ":\n" << run.err;
            break;
        }
    }
    done = true;
    rewriter.join();
    EXPECT_GE(runs, 10) << "too few runs to meet the rewrites";
    EXPECT_GT(statuses[0], 0) << "no run read the file whole";
}

}  // namespace

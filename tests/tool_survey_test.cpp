// Survey files: what an opening converts, every scan counted, points without a
// return, point lines that end in blanks, earlier outputs.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "test_support.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;
using orna::test::expandAll;
using orna::test::expectPrinted;
using orna::test::lines;
using orna::test::ply;
using orna::test::plyRows;
using orna::test::runTool;
using orna::test::ToolRun;

// A scan of columns x rows whose matrix moves it by (100, 200, 10).
std::string surveyScan(int columns, int rows, const std::vector<std::string>& points) {
    // Ten header lines come before the points: the two sizes, the position, three axes and a 4x4
    // matrix with its translation in the last row. The rotation is the identity, so registering a
    // point only adds the translation: (1, 2, 3) becomes (101, 202, 13). The caller must pass
    // columns x rows points, as nothing here compares the count with the sizes.
    std::string text = std::to_string(columns) + "\n" + std::to_string(rows) +
                       "\n100 200 10\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n100 200 10 1";
    // The newline goes before each point, so the text ends without one. Code that joins scans has
    // to add the separator itself.
    for (const std::string& p : points) text += "\n" + p;
    return text;
}

// The same lines, each ending in `tail`.
std::string endingIn(const std::string& scan, const std::string& tail) {
    // The tail goes on the header lines as well as on the points, so the sizes and the matrix are
    // also read with blanks after them. The last line gains a newline that surveyScan leaves out.
    std::string text;
    for (const std::string& line : lines(scan)) text += line + tail + "\n";
    return text;
}

// The coordinates are small and distinct, so a vertex in the output can be traced to its scan.
const std::string kSurveyTwo = surveyScan(2, 1, {"1 2 3 0.25", "4 5 6 0.75"});
// The lowest intensity, 0.1, and the highest, 0.9, each occur once. The case that looks for the
// two end colours, blue for the lowest and red for the highest, fails if a trailing blank disturbs
// the range.
const std::string kSurveyOfSix =
    surveyScan(3, 2, {"1 0 0 0.1", "2 0 0 0.9", "3 0 0 0.4", "1 1 0 0.3", "2 1 0 0.6", "3 1 0 0.5"});
// Three colour columns follow the intensity. With --rgb the first point must come out as 10 20 30
// with an alpha of 255, not as a colour computed from its 0.2.
const std::string kSurveyColours = surveyScan(3, 1, {"1 0 0 0.2 10 20 30", "2 0 0 0.8 40 50 60", "3 0 0 0.5 7 8 9"});
// Two points without a return ("0 0 0" in the scan), as scanners write them.
const std::string kSurveyNoReturns = surveyScan(2, 2, {"0 0 0 0.5", "1 2 3 0.2", "0 0 0 0.5", "4 5 6 0.8"});
// It must stay below kSurveyTwo: these constants are initialised from top to bottom, and one
// placed earlier would be built from a string that does not exist yet.
const std::string kSurveyTwoScans = kSurveyTwo + "\n" + surveyScan(1, 1, {"7 8 9 0.5"});
// An empty line separates the third scan from the second, so the count of scans has to pass over
// it. The points add up to 2 + 1 + 2 = 5, the number expected with --all-scans.
const std::string kSurveyThreeScans = kSurveyTwoScans + "\n\n" + surveyScan(1, 2, {"1 1 1 0.1", "2 2 2 0.2"});

// site.ptx.ply before the run, timed against site.ptx: none, or a surveyor's own file.
enum class Earlier { none, older, olderByANanosecond, sameTime, newer };

// The table below fills these fields by position. A new field belongs at the end, or every row has
// to be changed with it, since a shifted value may still compile where neighbours share a type.
struct SurveyCase {
    const char* name;
    std::string scan;  // site.ptx, beside the base site.ply
    Earlier earlier;
    std::vector<std::string> args;  // "@" stands for the directory
    // The tool's exit status: the rows expect 0 for a completed run and 2 for options that
    // contradict each other.
    int status;
    // site.ptx.ply's vertex records afterwards, which its header declares; -1: the earlier file, untouched.
    long long records;
    // Pieces of text for the two streams: outHas for standard output, errHas and errLacks for
    // standard error, where the tool's notices and warnings go.
    std::vector<std::string> outHas, errHas, errLacks;
    // Looked at only when records is not negative. A piece that begins with a newline must match
    // from the start of a line, so a coordinate cannot match in the middle of another vertex.
    std::vector<std::string> plyHas, plyLacks;  // in site.ptx.ply afterwards
    // A scan the same run must convert into the same bytes; "" for none.
    std::string twin;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SurveyCase. Without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const SurveyCase& c, std::ostream* os) { *os << c.name; }

// A directory holding site.ply, site.ptx and the case's earlier site.ptx.ply.
void writeSurvey(const orna::test::TempDir& dir, const std::string& scan, Earlier earlier, const std::string& own) {
    // The base cloud that the opening cases name on the command line; the scan lies beside it and
    // is found from there.
    dir.write("site.ply", ply({"0 0 0", "1 0 0"}, false));
    const std::string ptx = dir.write("site.ptx", scan);
    // Returns before anything is written at the output's path, so a file found there later was
    // made by the tool.
    if (earlier == Earlier::none) return;
    const std::string output = dir.write("site.ptx.ply", own);
    struct stat info {};
    // The output's time is derived from the time the file system recorded for the scan, not from
    // the clock, so the difference is exact however long the writes took.
    ASSERT_EQ(::stat(ptx.c_str(), &info), 0);
    timespec when = info.st_mtim;
    // The value sameTime matches none of these three conditions and keeps the scan's own time.
    if (earlier == Earlier::older) when.tv_sec -= 1;
    if (earlier == Earlier::newer) when.tv_sec += 1;
    // The decrement happens only for this value, because && stops earlier for the others. It
    // compares the old nanoseconds with 0 and then lowers them, so a 0 leaves -1, which is not a
    // valid time. The block then borrows a second: 10 s and 0 ns become 9 s and 999999999 ns.
    if (earlier == Earlier::olderByANanosecond && when.tv_nsec-- == 0) {
        when.tv_sec -= 1;
        when.tv_nsec = 999999999;
    }
    // The entries are the access time and the modification time, in that order; the second is the
    // one measured against the scan.
    const timespec both[2] = {when, when};
    // This call takes nanoseconds, which olderByANanosecond depends on: a call that sets whole
    // seconds or microseconds would lose the difference.
    ASSERT_EQ(::utimensat(AT_FDCWD, output.c_str(), both, 0), 0);
}

// The fixture holds no state. Each case builds its own directories in the test body, so cases can
// run alone or in any order.
class SurveyRuns : public ::testing::TestWithParam<SurveyCase> {};

// Each case prepares a directory, runs the tool once in it, and checks the status, the printed
// text and then the file at the output's path. A case with a twin repeats the run on a second scan
// and compares the two outputs.
TEST_P(SurveyRuns, ConvertWhatNeedsItCountEveryScanAndDropOnlyWhatHasNoPosition) {
    const SurveyCase& c = GetParam();
    // A point at (9, 9, 9) occurs in none of the scans, so a surviving earlier file cannot be
    // mistaken for a fresh conversion.
    const std::string own = ply({"9 9 9 1 2 3"});
    orna::test::TempDir dir;
    writeSurvey(dir, c.scan, c.earlier, own);
    const ToolRun run = runTool(expandAll(c.args, dir.path()));
    // The status comes first and ends the test on a mismatch, with the tool's own error text as
    // the message.
    ASSERT_EQ(run.status, c.status) << run.err;
    expectPrinted(run, dir.path(), c.outHas, c.errHas, c.errLacks);

    const std::string output = dir.path() + "/site.ptx.ply";
    // Two situations share -1. With no earlier file, the run must not have created one, as after a
    // usage error; with one, its bytes must be exactly those written before the run.
    if (c.records < 0) {
        if (c.earlier == Earlier::none) EXPECT_FALSE(fs::exists(output));
        else EXPECT_EQ(orna::test::readFile(output), own) << "the earlier output was changed";
    } else {
        // The count is checked in the header and again in the rows read back. The newline after
        // the number keeps an expected 2 from matching a declared 25.
        const std::string text = orna::test::readFile(output);
        EXPECT_NE(text.find("\nelement vertex " + std::to_string(c.records) + "\n"), std::string::npos) << text;
        EXPECT_EQ(plyRows(output).size(), static_cast<std::size_t>(c.records)) << text;
        for (const std::string& m : c.plyHas) EXPECT_NE(text.find(m), std::string::npos) << m << " not in:\n" << text;
        for (const std::string& m : c.plyLacks) EXPECT_EQ(text.find(m), std::string::npos) << m << " in:\n" << text;
    }
    // The twin gets the same arguments and the same earlier file, in a directory of its own so
    // that the first output stays in place. Comparing whole files also covers the vertices that
    // plyHas does not name. Both must be read inside this block, while the second directory still
    // exists.
    if (!c.twin.empty()) {
        orna::test::TempDir other;
        writeSurvey(other, c.twin, c.earlier, own);
        ASSERT_EQ(runTool(expandAll(c.args, other.path())).status, c.status);
        EXPECT_EQ(orna::test::readFile(output), orna::test::readFile(other.path() + "/site.ptx.ply"));
    }
}

// The last argument turns each row into a test name, so names must be unique and made of letters,
// digits and underscores. In the opening rows, "2 layers" means an existing output was loaded,
// while a missing one is converted and the same run still reports "1 layer". Rows with -q show
// that it silences the converting notice but not the warning about scans left out. In the
// registered rows a point without a return would land on (100, 200, 10), the station itself, which
// is why that vertex is looked for.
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
    orna::test::caseName);

}  // namespace

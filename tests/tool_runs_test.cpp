// Every command run as a shell runs it, in one table of exit statuses and what
// they print; out of memory; the manual page against the help.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "ply_builder.h"
#include "test_support.h"
#include "tool_process.h"

namespace {

using orna::test::expandAll;
using orna::test::expectPrinted;
using orna::test::kScan1x5;
using orna::test::lines;
using orna::test::ply;
using orna::test::runProgram;
using orna::test::runTool;
using orna::test::ToolRun;

// One run of the tool and what must come of it. The texts are looked for as substrings, so a row
// names just the part that matters to it; a text with its newline at the end also pins where the
// line stops.
struct RunCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's directory
    // 0 when the command did its work, even with warnings; 1 when a file is missing, unusable or
    // cannot be written; 2 when the command line is wrong, which includes a layer number the set
    // does not have; 3 when there is no display to view on.
    int status;
    std::vector<std::string> outHas;  // "@" likewise
    std::vector<std::string> errHas;
    // Texts that would show the wrong reason was given, or that work was begun which should not
    // have been, such as "converting" after a refused output name.
    std::vector<std::string> errLacks;
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// The files every case can name.
void writeRunFixtures(const orna::test::TempDir& dir) {
    dir.write("notes.txt", "1 2 3\n");
    // Has the right extension but the wrong first line, so a check of the name alone would let it
    // through.
    dir.write("fake.ply", "solid cube\nfacet normal 0 0 1\n");
    // A complete header that declares no vertices, whereas zero.ply below has no bytes at all. The
    // two must give different messages: "holds no point" and "is empty".
    dir.write("empty.ply", ply({}));
    dir.write("zero.ply", "");
    // The builder is given false where a fixture writes its own "ply" and format lines, as here
    // and in `blank`.
    orna::test::PlyBuilder noVertex(orna::test::PlyEncoding::ascii, false);
    // The blank after "ply" must not make the first line count as wrong: the expected complaint is
    // about the missing vertex element.
    dir.write("novertex.ply", noVertex.line("ply ").line("format ascii 1.0").str());
    orna::test::PlyBuilder blank(orna::test::PlyEncoding::ascii, false);
    // Space, tab and carriage return after the magic word, in a file that is otherwise sound and
    // must load as one layer.
    blank.line("ply \t\r")
        .line("format ascii 1.0")
        .element("vertex", 1)
        .properties(orna::test::kPlyXyz)
        .record(1, 2, 3);
    dir.write("blank.ply", blank.str());
    dir.write("table.PLY", ply({"0 0 0 1 1 1"}));
    // The header promises 5 vertices and 2 follow. The set still opens, with a warning that gives
    // both numbers.
    orna::test::PlyBuilder cut;
    dir.write("cut.ply",
              cut.element("vertex", 5).properties(orna::test::kPlyXyz).record(0, 0, 0).record(1, 1, 1).str());
    // Three points in the base and four in its RGB companion, to provoke the warning about unequal
    // counts. The companion is found by its name, here with "rgb" in small letters.
    dir.write("mixed.ply", ply({"0 0 0", "1 0 0", "2 0 0"}, false));
    dir.write("mixed.rgb.ply", ply({"0 0 0 1 2 3", "1 0 0 1 2 3", "2 0 0 1 2 3", "3 0 0 1 2 3"}));
    // 9000.5 lies between 2^13 and 2^14, where neighbouring 32-bit floats are 2^-10 apart: 0.977
    // mm if the unit is the metre, the number the warning must print.
    dir.write("far.ply", ply({"0 0 0", "9000.5 -20 3"}, false));
    // 7651900.5 lies between 2^22 and 2^23, where floats step by 0.5. Unshifted, 7651900.75 is
    // therefore stored as 7651901.000, as the case with "--shift none" expects. Less the default
    // shift of 7652000 the two values become -99.5 and -99.25, which a float holds exactly.
    dir.write("utm.ply", ply({"500000.25 7651900.5 431.66", "500000.5 7651900.75 431.7"}, false));
    // The x values are 20000 apart, so one shift cannot bring both near zero. 520000 less 500000
    // leaves 20000, between 2^14 and 2^15, where the step is 2^-9, or 1.95 mm.
    dir.write("wide.ply", ply({"500000.25 7651900.5 431.66", "520000 7651900.75 431.7"}, false));
    // The base and the scan share the name "scan", so opening the base also converts scan.ptx. The
    // convert cases use the same scan.
    dir.write("scan.ply", ply({"0 0 0"}, false));
    dir.write("scan.ptx", kScan1x5);
    // Cuts the text just before the fourth point. The header still declares 5 points and 3 whole
    // lines remain, so the conversion succeeds with a warning.
    dir.write("short.ptx", kScan1x5.substr(0, kScan1x5.rfind("1 0 0 0.4")));
    // Property types: a base the reader cannot lay out, and a set of the new types with such a companion.
    const auto binary = [](const std::vector<std::string>& properties) {
        orna::test::PlyBuilder file(orna::test::PlyEncoding::binaryLittleEndian);
        // The count is fixed at three vertices, so the data added by the callers must make up
        // three records.
        file.element("vertex", 3).properties(properties);
        return file;
    };
    // 84 bytes are three records of 28: three floats of 4 bytes and 16 bytes for the int128. The
    // data is thus as long as the header says, and the message must blame the type and not a file
    // that was cut off.
    dir.write("int128.ply", binary({"float x", "float y", "float z", "int128 id"}).data(std::string(84, '\1')).str());
    // A bool and an int64 after the coordinates. If either were given the wrong width, the second
    // and third records would be read from the wrong offset, and the extent from (0, 0, 0) to (2,
    // 0, 0) that the case expects would not come out.
    dir.write("typed.ply", binary({"float x", "float y", "float z", "bool valid", "int64 stamp"})
                               .record(0, 0, 0, 1, -5)
                               .record(1, 0, 0, 0, 7)
                               .record(2, 0, 0, 1, 9)
                               .str());
    // As a companion the unreadable type costs a warning and not the run: the set opens with 2
    // layers and status 0, where int128.ply as a base fails with 1.
    dir.write("typed.rgb.ply",
              binary({"float x", "float y", "float z", "int128 id"}).data(std::string(84, '\1')).str());
    // REFLECTANCE layers with no intensity, and with one of another name.
    dir.write("shade.ply", ply({"0 0 0", "1 0 0"}, false));
    // Colours but no intensity, so the layer loads and the warning says why it shows no
    // reflectance.
    dir.write("shade.REFLECTANCE.ply", ply({"0 0 0 1 2 3", "1 0 0 4 5 6"}));
    dir.write("raw.ply", ply({"0 0 0", "1 0 0"}, false));
    orna::test::PlyBuilder raw;
    // The intensity has a different property name here and must be recognised, so the case forbids
    // the words "intensity" and "warning" on standard error.
    raw.element("vertex", 2).properties({"float x", "float y", "float z", "float scalar_Intensity"});
    dir.write("raw.REFLECTANCE.ply", raw.record(0, 0, 0, 120).record(1, 0, 0, 3000).str());
    ::mkdir((dir.path() + "/noscans").c_str(), 0755);
    ::mkfifo((dir.path() + "/fifo.ply").c_str(), 0644);
    ::mkfifo((dir.path() + "/fifo.ptx").c_str(), 0644);
}

// Runs once for each row of the table below. The rows that name a FIFO rely on the tool looking at
// the kind of file first: nothing writes to those pipes, so a plain open for reading would wait
// for ever.
class ToolRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ToolRuns, ExitWithTheirStatusAndPrintWhatTheyMust) {
    const RunCase& c = GetParam();
    // A fresh directory for each case, because several commands write beside their input: a
    // scan.ptx.ply left by one case must not be there for the next.
    orna::test::TempDir dir;
    writeRunFixtures(dir);
    const std::vector<std::string> args = expandAll(c.args, dir.path());
    // A terminal type that asks for colours: none may reach a file all the same.
    const ToolRun run = runTool(args, {false, true, {"TERM=xterm-256color"}});
    // The child's standard error is added to the message, as it usually tells why the status
    // differs.
    EXPECT_EQ(run.status, c.status) << run.err;
    expectPrinted(run, dir.path(), c.outHas, c.errHas, c.errLacks);
    // Catches colour codes and also control characters passed on from a name: one case gives a
    // file name with a raw escape byte in it, which must come out as \e.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    // Quiet: the tool's own lines only, and a failure in one of them.
    const bool quietRun = std::find(args.begin(), args.end(), "-q") != args.end() ||
                          std::find(args.begin(), args.end(), "--quiet") != args.end();
    // The rules below hold for quiet runs alone, since otherwise progress lines and the library's
    // own messages share standard error.
    if (quietRun) {
        int failures = 0;
        for (const std::string& line : lines(run.err)) {
            EXPECT_TRUE(line.rfind("orna: ", 0) == 0 || line == "Try 'orna --help'.") << line;
            // Adds 1 for a line of the tool that is not a warning. "orna: cannot open" counts as a
            // failure, "orna: warning: layer 0" does not, and neither does the hint to try --help.
            failures += line.rfind("orna: ", 0) == 0 && line.rfind("orna: warning: ", 0) != 0;
        }
        // A failed run must say so in exactly one line, and a successful one must not print such a
        // line. Warnings are allowed in both.
        EXPECT_EQ(failures, c.status == 0 ? 0 : 1) << run.err;
    }
}

// A row gives name, arguments, status, then the texts for standard output, for standard error, and
// those barred from standard error. Many usage rows name files such as a.ply that no fixture
// creates: their status is 2 and not 1, so the command line has to be judged before the files are
// looked at. Messages quote paths in the escaped form, hence the doubled backslashes in the row
// with control characters. A new row needs a fixture only when the tool gets as far as opening its
// file.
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
    orna::test::caseName);

// A sparse file (70 GB apparent, a few bytes of data) whose header claims
// 2^31 - 1 vertices, opened under a 3 GB address-space limit: whatever the
// library makes of it, the tool never aborts; out of memory is one line that
// names the file, and exit 1.
TEST(ToolFailures, OutOfMemoryIsOneLineNamingTheFileNeverAnAbort) {
#if defined(ORNA_SANITIZER)
    // The skip comes before any file is made, so nothing is left half done.
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
    orna::test::TempDir dir;
    orna::test::PlyBuilder huge;
    // 2147483647 is the largest value of a 32-bit signed int, so the count itself is still valid
    // and the trouble starts when memory is asked for. Three real records follow the header.
    huge.element("vertex", 2147483647).properties(orna::test::kPlyXyz).record(0, 0, 0).record(1, 1, 1).record(2, 2, 2);
    const std::string base = dir.write("huge.ply", huge.str());
    // Lengthens the file without writing data; the new part reads as zero bytes. The ll suffix is
    // needed because 8 << 30 is 2^33, more than an int holds.
    ASSERT_EQ(::truncate(base.c_str(), 8ll << 30), 0);  // default points for it exceed the limit
    // The shell sets the limit, in units of 1024 bytes, on itself, and exec then puts the tool in
    // its place, so the limit applies to the tool and the status is the tool's own. The tool and
    // the file are passed as $0 and $1 instead of being pasted into the script, so their names
    // need no quoting.
    const ToolRun run =
        runProgram("/bin/sh", {"-c", "ulimit -v 3000000 && exec \"$0\" -q open \"$1\"", ORNA_TOOL, base});
    // Both outcomes are right, depending on how much memory the library asks for. A status that is
    // neither 0 nor 1, such as one from an abort, ends the test here, since the checks below are
    // chosen by the status.
    ASSERT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << "\n" << run.err;
    if (run.status == 1) {
        // Compares the whole of standard error, so a second line, such as a message from the
        // library or the runtime, would fail the test.
        EXPECT_EQ(run.err, "orna: cannot open the capture set '" + base + "': out of memory\n");
    } else {
        // Three lines, and the last line without an end: the holes' zero bytes.
        EXPECT_NE(run.err.find("declares 2147483647 vertices but holds 4"), std::string::npos) << run.err;
    }
}

// Every option the help lists is in the manual page, which the tool installs.
TEST(ToolHelp, TheManualPageDocumentsEveryOptionOfTheHelp) {
    const ToolRun run = runTool({"--help"});
    // ASSERT, because the options are taken from this output and there would be nothing to compare
    // after a failed run.
    ASSERT_EQ(run.status, 0);
    const std::string manual = orna::test::readFile(ORNA_MAN_PAGE);
    // With an empty manual each option would be reported as missing; this stops with one failure
    // instead.
    ASSERT_FALSE(manual.empty());
    std::set<std::string> options;
    // An option counts when it follows a space, an opening bracket or the start, so a hyphen
    // inside a word does not begin one. "[--view auto|front" gives "--view", and "--no-convert" is
    // taken whole because the second group accepts further hyphens. That group leaves out the
    // character in front.
    std::regex option("(^|[ \\[])(--?[a-z][a-z-]*)");
    for (auto at = std::sregex_iterator(run.out.begin(), run.out.end(), option); at != std::sregex_iterator(); ++at)
        options.insert((*at)[2].str());
    // Guards the loop below, which would pass without checking anything if the expression stopped
    // matching the layout of the help. The set holds each option once, however often the help
    // repeats it.
    EXPECT_GT(options.size(), 15u);
    // groff writes a hyphen as "\-".
    for (const std::string& o : options) {
        // "--no-convert" is searched for as "\-\-no\-convert"; the plain spelling would not match
        // the source of the page.
        std::string escaped;
        for (char ch : o) escaped += ch == '-' ? std::string("\\-") : std::string(1, ch);
        EXPECT_NE(manual.find(escaped), std::string::npos) << o << " is not in the manual page";
    }
    // The commands have no hyphen for the expression to find, so they are listed by hand and
    // looked for behind the bold macro, as in ".B open". A new command has to be added to this
    // list to be checked.
    for (const char* command : {"open", "convert", "view", "snapshot"})
        EXPECT_NE(manual.find(std::string(".B ") + command), std::string::npos) << command;
}

}  // namespace

// What a host pays for the library before it reads a byte: a host that only
// reads loads no window system, and the viewer, loaded on the first
// visualizar() from beside the library, says so when it cannot be. The tool
// alike: only the commands that draw load its drawing module and VTK.
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child_process.h"
#include "ply_builder.h"
#include "test_support.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;

std::string smallPly() {
    orna::test::PlyBuilder ply;
    ply.element("vertex", 3).properties(orna::test::kPlyXyzRgb);
    for (int i = 0; i < 3; ++i) ply.record(i, 2 * i, 0, 10, 20, 30);
    return ply.str();
}

// The file names of the shared objects the dynamic loader loaded into a
// process, from its LD_DEBUG=files account ("file=NAME [0];  needed by ...").
std::set<std::string> loadedObjects(const std::string& account) {
    std::set<std::string> names;
    std::istringstream lines(account);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("file=");
        if (at == std::string::npos || line.find("needed by", at) == std::string::npos) continue;
        const std::size_t end = line.find_first_of(" \t;", at + 5);
        names.insert(fs::path(line.substr(at + 5, end - at - 5)).filename().string());
    }
    return names;
}

TEST(LibraryStartup, AHostThatReadsLoadsNoWindowSystem) {
    orna::test::TempDir dir;
    const std::string base = dir.write("scan.ply", smallPly());
    orna::test::RunOptions options;
    options.env = {"LD_DEBUG=files"};
    const orna::test::ToolRun run = orna::test::runProgram(ORNA_MESSAGE_HOST, {base}, options);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 4000);
    EXPECT_NE(run.out.find("\nlayers: 1\n"), std::string::npos) << run.out;
    const std::set<std::string> loaded = loadedObjects(run.err);
    ASSERT_EQ(loaded.count(ORNA_LIBRARY_SONAME), 1u) << "no account of the loaded objects:\n"
                                                     << run.err.substr(0, 4000);
    for (const std::string& name : loaded)
        for (const char* unwanted :
             {"libvtk", "libpcl_visualization", "libpcl_io", "libX11", "libGL", "libOpenGL", "libORNA_TOOL_PCL_viewer"})
            EXPECT_NE(name.rfind(unwanted, 0), 0u) << name << " was loaded by a host that only reads";
}

// A library whose viewer module is missing or is not one: the copy of the
// library in a directory of its own, and there, maybe, some other module.
struct ModuleCase {
    const char* name;
    const char* module;  // copied in as the viewer's module; null: none
    const char* why;     // the end of the message, after the module's path
};

class WithoutItsViewer : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(WithoutItsViewer, VisualizarSaysWhyAndReturns) {
    const ModuleCase& c = GetParam();
    orna::test::TempDir dir;
    const std::string base = dir.write("scan.ply", smallPly());
    const fs::path library = fs::path(dir.path()) / "lib" / ORNA_LIBRARY_SONAME;
    const fs::path module = library.parent_path() / ORNA_VIEWER_MODULE;
    fs::create_directories(module.parent_path());
    fs::copy_file(ORNA_LIBRARY, library);
    if (c.module) fs::copy_file(c.module, module);

    orna::test::RunOptions options;
    options.env = {"LD_LIBRARY_PATH=" + library.parent_path().string()};
    const orna::test::ToolRun run = orna::test::runProgram(ORNA_VIEWER_HOST, {base}, options);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 4000);
    // After the opening's messages, what the host and visualizar say.
    const std::size_t opened = run.out.rfind("\nlayers: 1\n");
    ASSERT_NE(opened, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(opened), "\nlayers: 1\n\nERROR visualizar: no se puede cargar el visor: " +
                                          module.string() + c.why + "\nvisualizar returned\n");
}

INSTANTIATE_TEST_SUITE_P(LibraryStartup, WithoutItsViewer,
                         ::testing::Values(ModuleCase{"missing", nullptr,
                                                      ": cannot open shared object file: No such file or directory"},
                                           ModuleCase{"another_module", ORNA_NO_TMPFILE_PRELOAD,
                                                      ": undefined symbol: ornapcl_viewer_window_1"}),
                         orna::test::caseName);

// What a program that reads or converts must not load.
constexpr const char* kDrawingObjects[] = {"libvtk",    "libpcl_visualization",    "libpcl_io",      "libGL",
                                           "libOpenGL", "libORNA_TOOL_PCL_viewer", "liborna_drawing"};

TEST(ToolStartup, OpeningAndConvertingLoadNoDrawing) {
    orna::test::TempDir dir;
    const std::string base = dir.write("scan.ply", smallPly());
    const std::string scan = dir.write("scan.ptx",
                                       "1\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n"
                                       "0 0 1 0\n0 0 0 1\n1 2 3 0.5\n4 5 6 0.5\n");
    orna::test::RunOptions options;
    options.env = {"LD_DEBUG=files"};
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"open", base}, {"open", "--json", base}, {"convert", scan, "-o", dir.path() + "/out.ply"}}) {
        const orna::test::ToolRun run = orna::test::runTool(args, options);
        ASSERT_EQ(run.status, 0) << args[0] << "\n" << run.err.substr(0, 4000);
        const std::set<std::string> loaded = loadedObjects(run.err);
        ASSERT_EQ(loaded.count(ORNA_LIBRARY_SONAME), 1u) << "no account of the loaded objects:\n"
                                                         << run.err.substr(0, 4000);
        for (const std::string& name : loaded)
            for (const char* unwanted : kDrawingObjects)
                EXPECT_NE(name.rfind(unwanted, 0), 0u) << name << " was loaded by orna " << args[0];
    }
}

// The tool copied into a directory of its own, and there, maybe, some other
// module where its drawing should be: a snapshot fails and says why.
class WithoutItsDrawing : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(WithoutItsDrawing, SnapshotSaysWhyAndWritesNothing) {
    const ModuleCase& c = GetParam();
    orna::test::TempDir dir;
    const std::string base = dir.write("scan.ply", smallPly());
    const fs::path tool = fs::path(dir.path()) / "bin" / "orna";
    const fs::path module = tool.parent_path() / ORNA_DRAWING_MODULE;
    fs::create_directories(module.parent_path());
    fs::copy_file(ORNA_TOOL, tool);
    fs::permissions(tool, fs::perms::owner_all);
    if (c.module) fs::copy_file(c.module, module);

    const std::string png = dir.path() + "/scan.png";
    orna::test::RunOptions options;
    options.display = false;  // a private Xvfb of its own: the module is looked for once a display answers
    const orna::test::ToolRun run = orna::test::runProgram(tool.string(), {"-q", "snapshot", base, png}, options);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "orna: the tool's drawing cannot be loaded: " + module.string() + c.why + "\n");
    EXPECT_FALSE(fs::exists(png));
}

INSTANTIATE_TEST_SUITE_P(
    ToolStartup, WithoutItsDrawing,
    ::testing::Values(ModuleCase{"missing", nullptr, ": cannot open shared object file: No such file or directory"},
                      ModuleCase{"another_module", ORNA_NO_TMPFILE_PRELOAD, ": undefined symbol: orna_tool_drawing_1"}),
    orna::test::caseName);

}  // namespace

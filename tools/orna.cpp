// orna: the command line over the ORNA_TOOL_PCL library: open a capture set
// and list its layers, convert a PTX scan, view the layers, or render them
// into a PNG picture without a screen.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <vtkLogger.h>

#include "ORNA_TOOL_PCL.h"
#include "capture_table.h"
#include "library_output.h"
#include "private_display.h"
#include "snapshot.h"
#include "tool_files.h"

namespace {

using namespace orna_tool;

enum Exit { kSuccess = 0, kFileError = 1, kUsageError = 2, kNoDisplay = 3 };

const char kUsage[] =
    "usage: orna [--quiet] COMMAND ARGUMENTS\n"
    "\n"
    "commands:\n"
    "  open BASE.ply              open a capture set and print a table of its layers: index,\n"
    "                             description, kind, points and bounding box\n"
    "  convert SCAN.ptx [--rgb]   convert a PTX scan into SCAN.ptx.ply, coloured by intensity,\n"
    "                             or by the scan's own RGB values with --rgb\n"
    "  view BASE.ply [--marker]   open the layer viewer ('z' next layer, 'b' background grey,\n"
    "                             'q' closes); --marker first appends the red marker layer\n"
    "  snapshot BASE.ply OUT.png  render every layer into one PNG picture, a labelled tile per\n"
    "                             layer; without a display it starts a private Xvfb\n"
    "\n"
    "options:\n"
    "  -q, --quiet   hide the library's messages and the tool's progress lines\n"
    "  -h, --help    show this help\n"
    "\n"
    "A capture set is the base file BASE.ply and the companion layers BASE.<TAG>.ply beside\n"
    "it, in any letter case (BASE.RGB.ply, BASE.thermal.ply, ...); the PTX scans beside it are\n"
    "converted first. Results go to standard output; the library's messages and the tool's\n"
    "progress to standard error.\n"
    "\n"
    "exit status: 0 success; 1 a file could not be used (missing, not PLY or PTX, nothing\n"
    "loaded, nothing written); 2 usage error; 3 no display for the viewer or the snapshot.\n";

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "orna: %s\n", message.c_str());
    return code;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "orna: %s\nTry 'orna --help'.\n", message.c_str());
    return kUsageError;
}

struct Arguments {
    std::string command;
    std::vector<std::string> operands;
    std::vector<std::string> flags;  // command options, e.g. --rgb
    bool help = false;
    bool quiet = false;
};

Arguments parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") a.help = true;
        else if (arg == "-q" || arg == "--quiet") a.quiet = true;
        else if (arg.size() > 1 && arg[0] == '-') a.flags.push_back(arg);
        else if (a.command.empty()) a.command = arg;
        else a.operands.push_back(arg);
    }
    return a;
}

// "" when the command got `operands` operands and no flag beyond `allowed`.
std::string shapeProblem(const Arguments& a, std::size_t operands, const char* allowed, const char* shape) {
    for (const std::string& flag : a.flags)
        if (!allowed || flag != allowed) return "unknown option '" + flag + "' for '" + a.command + "'";
    if (a.operands.size() != operands) return "usage: orna " + std::string(shape);
    return "";
}

bool hasFlag(const Arguments& a, const char* flag) {
    for (const std::string& f : a.flags)
        if (f == flag) return true;
    return false;
}

int openCommand(const std::string& base) {
    if (const std::string problem = plyFileProblem(base); !problem.empty())
        return fail(kFileError, "cannot open the capture set: " + problem);
    const CaptureSet set = openCaptureSet(withDirectory(base));
    if (!set.layers.empty()) printLayerTable(stdout, set);
    if (!set.problem.empty()) return fail(kFileError, set.problem);
    return kSuccess;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

int convertCommand(const std::string& scan, bool rgb) {
    if (const std::string problem = ptxFileProblem(scan); !problem.empty())
        return fail(kFileError, "cannot convert: " + problem);
    const std::string output = scan + ".ply";
    struct stat before {};
    const bool existed = ::stat(output.c_str(), &before) == 0;
    const int tokens = ptxPointTokens(scan);
    if (rgb && tokens != 6 && tokens != 7)
        std::fprintf(stderr, "orna: warning: '%s' has no RGB columns; its points are coloured by intensity\n",
                     scan.c_str());
    std::error_code ignored;
    progress("converting %s (%.1f MB) into %s, coloured by %s", scan.c_str(),
             static_cast<double>(std::filesystem::file_size(scan, ignored)) / 1e6, output.c_str(),
             rgb ? "the scan's RGB values" : "intensity");
    {
        const LibraryOutput messages(!quiet());
        TORVEN_PCL::PointCloudWrapper::ptx2ply(scan.c_str(), !rgb);
    }
    struct stat after {};
    if (::stat(output.c_str(), &after) != 0 || (existed && sameFile(before, after)))
        return fail(kFileError, "the library wrote no '" + output + "' (see its messages above)");
    const long long vertices = declaredVertices(output);
    if (vertices < 0) return fail(kFileError, "'" + output + "' has no vertex count in its header");
    std::printf("%s: %lld vertices\n", output.c_str(), vertices);
    return kSuccess;
}

int viewCommand(const std::string& base, bool marker) {
    if (const std::string problem = plyFileProblem(base); !problem.empty())
        return fail(kFileError, "cannot open the capture set: " + problem);
    if (!displayOpens())
        return fail(kNoDisplay, "no X display to open the viewer on (DISPLAY is unset or refuses connections); "
                                "'orna snapshot' renders the layers without one");
    CaptureSet set = openCaptureSet(withDirectory(base), false);
    if (!set.problem.empty()) return fail(kFileError, set.problem);
    const LibraryOutput messages(!quiet());
    if (marker) set.cloud->procesar();
    progress("viewer open: 'z' shows the next layer, 'b' steps the background grey, 'q' closes");
    set.cloud->visualizar();
    return kSuccess;
}

int snapshotCommand(const std::string& base, const std::string& png) {
    if (!endsWithNoCase(png, ".png")) return usageError("the snapshot is written as PNG: '" + png + "' must end in .png");
    if (const std::string problem = plyFileProblem(base); !problem.empty())
        return fail(kFileError, "cannot open the capture set: " + problem);
    if (const std::string problem = outputFileProblem(png); !problem.empty()) return fail(kFileError, problem);
    PrivateDisplay display;
    if (const std::string problem = display.ensure(); !problem.empty()) return fail(kNoDisplay, problem);
    CaptureSet set = openCaptureSet(withDirectory(base));
    if (!set.problem.empty()) return fail(kFileError, set.problem);
    for (const LayerSummary& layer : set.layers)
        if (layer.points < 0) return fail(kFileError, "the layers' point counts are unknown: nothing to draw");
    SnapshotPicture picture;
    {
        // PCL and VTK may print on standard output too.
        const LibraryOutput messages(!quiet(), false);
        picture = writeSnapshot(set, png);
    }
    if (!picture.problem.empty()) return fail(kFileError, picture.problem);
    std::printf("%s: %dx%d pixels, %zu tiles of %dx%d, %d per row, in layer order\n", png.c_str(), picture.width,
                picture.height, set.layers.size(), kTileWidth, kTileHeight, picture.columns);
    return kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    const Arguments a = parse(argc, argv);
    if (a.help) {
        std::fputs(kUsage, stdout);
        return kSuccess;
    }
    setQuiet(a.quiet);
    // VTK's deprecation warnings from inside PCL's viewer say nothing to a user; its errors still show.
    vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_ERROR);
    if (a.command.empty()) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    std::string problem;
    if (a.command == "open") {
        if (problem = shapeProblem(a, 1, nullptr, "open BASE.ply"); problem.empty()) return openCommand(a.operands[0]);
    } else if (a.command == "convert") {
        if (problem = shapeProblem(a, 1, "--rgb", "convert SCAN.ptx [--rgb]"); problem.empty())
            return convertCommand(a.operands[0], hasFlag(a, "--rgb"));
    } else if (a.command == "view") {
        if (problem = shapeProblem(a, 1, "--marker", "view BASE.ply [--marker]"); problem.empty())
            return viewCommand(a.operands[0], hasFlag(a, "--marker"));
    } else if (a.command == "snapshot") {
        if (problem = shapeProblem(a, 2, nullptr, "snapshot BASE.ply OUT.png"); problem.empty())
            return snapshotCommand(a.operands[0], a.operands[1]);
    } else {
        problem = "unknown command '" + a.command + "'";
    }
    return usageError(problem);
}

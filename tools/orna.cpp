// orna: the command line over the ORNA_TOOL_PCL library: open a capture set
// and list its layers, convert PTX scans, view the layers, or render them
// into a PNG picture without a screen.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "ORNA_TOOL_PCL.h"
#include "batch_convert.h"
#include "capture_table.h"
#include "command_line.h"
#include "drawing_module.h"
#include "escaping.h"
#include "exit_codes.h"
#include "layer_json.h"
#include "loading/capture_names.h"
#include "library_output.h"
#include "private_display.h"
#include "signal_cleanup.h"
#include "snapshot.h"
#include "standard_descriptors.h"
#include "tool_files.h"
#include "tool_output.h"

namespace {

using namespace orna::tool;

int fail(int code, const std::string& message) {
    failure("%s", message.c_str());
    return code;
}

int usageError(const std::string& message) {
    failure("%s", message.c_str());
    std::fputs("Try 'orna --help'.\n", stderr);
    return kUsageError;
}

// What `print` writes into a stream, as text: the table and the JSON reach
// standard output through resultText, which notices a failed write.
template <typename Print>
std::string printed(Print print) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&buffer, &size);
    if (!memory) throw std::bad_alloc();
    print(memory);
    std::fclose(memory);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

int openCommand(const CommandLine& c) {
    const std::string& base = c.operands[0];
    if (const std::string problem = plyFileProblem(base); !problem.empty())
        return fail(kFileError, "cannot open the capture set: " + problem);
    const CaptureSet set =
        openCaptureSet(ornapcl::withDirectory(base), conversionAskedFor(c.noConvert, c.reconvert), c.shift);
    if (!set.layers.empty())
        resultText(printed([&](std::FILE* out) { c.json ? printLayerJson(out, set) : printLayerTable(out, set); }));
    printWarnings(set);
    if (!set.problem.empty()) return fail(kFileError, set.problem);
    return kSuccess;
}

int viewCommand(const CommandLine& c) {
    const std::string& base = c.operands[0];
    if (const std::string problem = plyFileProblem(base); !problem.empty())
        return fail(kFileError, "cannot open the capture set: " + problem);
    if (!holdDisplay())
        return fail(kNoDisplay,
                    "no X display to open the viewer on (DISPLAY is unset or refuses connections); "
                    "'orna snapshot' renders the layers without one");
    CaptureSet set =
        openCaptureSet(ornapcl::withDirectory(base), conversionAskedFor(c.noConvert, c.reconvert), c.shift, false);
    if (!set.problem.empty()) return fail(kFileError, set.problem);
    {
        const LibraryMessages messages(quiet() ? LibraryMessages::Mode::hidden : LibraryMessages::Mode::shown);
        if (c.marker) set.cloud->procesar();
        // The viewer draws with VTK: its messages go through the tool's lines, as in a snapshot.
        if (std::string error; drawingModule(error) == nullptr)
            warning("VTK's messages are shown as VTK writes them: the tool's drawing cannot be loaded: %s",
                    printable(error).c_str());
        progress("viewer open: 'z' shows the next layer, 'b' steps the background grey, 'q' closes");
        const ForeignStdout foreign(!quiet());
        set.cloud->visualizar();
    }
    // The viewer returns when its window is closed, or when its display goes
    // away under it: then no new connection is taken either.
    if (!displayAnswers()) return fail(kNoDisplay, "the viewer could not go on: the X display went away");
    return kSuccess;
}

int snapshotCommand(const CommandLine& c) {
    const std::string &base = c.operands[0], &png = c.operands[1];
    if (!endsWithNoCase(png, ".png"))
        return usageError("the snapshot is written as PNG: " + inQuotes(png) + " must end in .png");
    if (const std::string problem = plyFileProblem(base); !problem.empty())
        return fail(kFileError, "cannot open the capture set: " + problem);
    if (const std::string problem = outputFileProblem(png); !problem.empty()) return fail(kFileError, problem);
    PrivateDisplay display;
    if (const std::string problem = display.ensure(); !problem.empty()) return fail(kNoDisplay, problem);
    CaptureSet set =
        openCaptureSet(ornapcl::withDirectory(base), conversionAskedFor(c.noConvert, c.reconvert), c.shift);
    if (!set.problem.empty()) return fail(kFileError, set.problem);
    for (const int layer : c.snapshot.layers)
        if (static_cast<std::size_t>(layer) >= set.layers.size())
            return usageError("--layers: the capture set has " + std::to_string(set.layers.size()) +
                              (set.layers.size() == 1 ? " layer" : " layers") +
                              ", numbered from 0: there is no layer " + std::to_string(layer));
    SnapshotPicture picture;
    {
        // PCL and VTK may print on standard output too.
        const LibraryMessages messages(LibraryMessages::Mode::hidden);
        const ForeignStdout foreign(!quiet());
        picture = writeSnapshot(set, png, c.snapshot);
    }
    if (!picture.problem.empty()) return fail(kFileError, picture.problem);
    const SnapshotSettings& s = c.snapshot;
    result("%s: %dx%d pixels, %d %s of %dx%d, %d per row, in %s", printable(png).c_str(), picture.width, picture.height,
           picture.tiles, picture.tiles == 1 ? "tile" : "tiles", s.tileWidth, s.tileHeight, picture.columns,
           s.layers.empty() ? "layer order" : "the order of --layers");
    return kSuccess;
}

// What a command works on, for the one line that reports an unexpected failure.
std::string failureSubject(const CommandLine& c) {
    if (c.command == "convert")
        return "cannot convert " + (c.operands.size() == 1 ? inQuotes(c.operands[0]) : "the scans");
    return "cannot open the capture set " + inQuotes(c.operands.empty() ? "" : c.operands[0]);
}

// A status that also tells of results that could not be written.
int withResultsWritten(int status) {
    if (const std::string problem = takeStandardOutputProblem(); !problem.empty()) {
        failure("%s", problem.c_str());
        if (status == kSuccess) status = kFileError;
    }
    return status;
}

int run(const CommandLine& c) {
    if (c.command == "open") return openCommand(c);
    if (c.command == "convert") return convertCommand(c);
    if (c.command == "view") return viewCommand(c);
    return snapshotCommand(c);
}

}  // namespace

int main(int argc, char** argv) {
    fillClosedStandardDescriptors();
    const CommandLine c = parseCommandLine(argc, argv);
    if (c.help && c.problem.empty()) {
        resultText(kUsage);
        return withResultsWritten(kSuccess);
    }
    if (c.version && c.problem.empty()) {
        result("orna (ORNA_TOOL_PCL) %s", ORNA_VERSION);
        return withResultsWritten(kSuccess);
    }
    setQuiet(c.quiet);
    setUpForeignMessages(c.quiet);
    if (c.command.empty() && c.problem.empty()) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    if (!c.problem.empty()) return usageError(c.problem);
    installSignalCleanup(c.command == "convert" ? BrokenPipe::stops : BrokenPipe::ends);
    // Out of memory, or anything else thrown from deep down: one line, exit 1, never an abort.
    try {
        return withResultsWritten(run(c));
    } catch (const std::bad_alloc&) {
        return withResultsWritten(fail(kFileError, failureSubject(c) + ": out of memory"));
    } catch (const std::exception& error) {
        return withResultsWritten(fail(kFileError, failureSubject(c) + ": " + printable(error.what())));
    } catch (...) {
        return withResultsWritten(fail(kFileError, failureSubject(c) + ": an unexpected error"));
    }
}

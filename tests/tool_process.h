// The orna tool, and other programs, run as their own process the way a shell
// runs them, and what they write read back.
#ifndef ORNA_TEST_TOOL_PROCESS_H
#define ORNA_TEST_TOOL_PROCESS_H

#include <array>
#include <string>
#include <vector>

namespace ornatest {

struct ToolRun {
    int status = -1;  // the exit status, 128 + N for a death by signal N, -1 when it hung and was killed
    std::string out, err;
};

// What one of a child's descriptors 0, 1 and 2 is.
enum class Stream {
    captured,    // a file read back into ToolRun (standard input: /dev/null)
    closed,      // closed, as a shell's <&- or >&- leaves it
    full,        // /dev/full: every write fails with ENOSPC
    brokenPipe,  // a pipe whose reading end is closed: writes raise SIGPIPE, or fail with EPIPE
};

struct RunOptions {
    bool display = true;           // false: DISPLAY is removed from the tool's environment
    bool leakCheck = true;         // false for rendering: the GL driver's own allocations at exit
    std::vector<std::string> env;  // NAME=VALUE entries added to the environment
    Stream in = Stream::captured, out = Stream::captured, err = Stream::captured;
    int openFiles = 0;  // the limit of open files (ulimit -n) it runs under; 0: ours
};

// The environment of a child: ours, changed as `options` asks.
std::vector<std::string> childEnvironment(const RunOptions& options);
// argv or envp for `texts`, which must outlive it.
std::vector<char*> pointers(std::vector<std::string>& texts);
int statusOf(int waitStatus);

ToolRun runProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});
ToolRun orna(const std::vector<std::string>& args, const RunOptions& options = {});

// `text` with each "@" replaced by `dir`: the arguments of a table's case.
std::string expand(std::string text, const std::string& dir);

// The entry that makes a child's outputs take their hidden name from the start,
// as on a filesystem without O_TMPFILE (NFS, FUSE): LD_PRELOAD of a shim.
std::string withoutUnnamedTemporaries();

// A scan large enough for the tool to report each tenth: 1.3 M points.
std::string largeScan();

struct Picture {
    int width = 0, height = 0;
    std::vector<std::array<int, 3>> pixels;  // row 0 at the top
    const std::array<int, 3>& at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

Picture readPng(const std::string& path);

}  // namespace ornatest

#endif

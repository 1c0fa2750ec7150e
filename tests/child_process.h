// Other processes started by the tests: programs run the way a shell runs
// them, and bodies of test code run in a forked child (a fault, a limit or a
// kill stays there), with what they write read back.
#ifndef ORNA_TEST_CHILD_PROCESS_H
#define ORNA_TEST_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orna::test {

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
    discarded,   // /dev/null
    piped,       // a pipe whose reading end the caller gets (Started), to read while the program runs
    withOut,     // standard error only: the same open file as standard output, as 2>&1 makes it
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

// A program started and left running. The reading ends of its piped
// descriptors are the caller's to close.
struct Started {
    pid_t pid = -1;  // -1 when it did not start
    int outPipe = -1, errPipe = -1;
};

// Starts `program` as `options` asks, its captured standard output into
// `outPath` and its captured standard error into `errPath`.
Started startProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options,
                     const std::string& outPath, const std::string& errPath);

// The exit status of `pid` (as ToolRun's), or -1 when it still runs after `limit`.
int waitFor(pid_t pid, std::chrono::milliseconds limit);
// The same, but one still running after `limit` is killed and reaped.
int waitOrKill(pid_t pid, std::chrono::milliseconds limit);

// Runs `program` to its end; one that hangs is killed after two minutes.
ToolRun runProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// What a child process said and how it ended.
struct ChildRun {
    int status = -1;     // its exit status, or -1 when it did not exit by itself
    int signal = 0;      // the signal that ended it, or 0
    std::string out;     // its standard output
    std::string report;  // what it wrote to the descriptor its body was given
};

// A forked child running a body, and the reading ends of its standard output
// and of its report.
struct Child {
    pid_t pid = -1;
    int out = -1, report = -1;
};

// Forks a child that runs `body` with a time limit (a hang ends as SIGALRM)
// and exits with what it returns. Pipes carry its output and its report, so
// that no file limit or user change of the child gets in their way.
Child startChild(const std::function<int(int report)>& body, unsigned seconds = 20);
// Reads what is left of the child's output and report, then waits for its end.
ChildRun finish(Child& child);
// startChild, then finish.
ChildRun inChild(const std::function<int(int report)>& body, unsigned seconds = 20);

}  // namespace orna::test

#endif

// The tool killed mid-conversion: the earlier output stays and no temporary
// file remains.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "ply_builder.h"
#include "test_support.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;
using orna::test::largeScan;
using orna::test::RunOptions;
using orna::test::statusOf;
using orna::test::Stream;

// What the tool does on the signal.
enum class Ending {
    dies,                     // cleans up and dies of it
    diesLeavingItsTemporary,  // SIGKILL: nothing can remove a named temporary file
    stops,                    // SIGPIPE in convert: cleans up, exits 1 with a summary
};

struct KillCase {
    const char* name;
    int signal;
    const char* after;  // the progress line ending the tool gets the signal after
    // The output written under its hidden name from the start, as where
    // O_TMPFILE is missing (NFS, FUSE): only the tool can remove it.
    bool named = false;
    Ending ending = Ending::dies;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class ToolKilled : public ::testing::TestWithParam<KillCase> {};

// The earlier output stays byte for byte and no temporary file remains,
// whether the tool can clean up (every signal that ends a process by default)
// or not (SIGKILL, harmless only where the output has no name yet).
TEST_P(ToolKilled, MidConversionLeavesTheEarlierOutputAndNoTemporaryFile) {
    const KillCase& c = GetParam();
    static const std::string scanText = largeScan();
    ASSERT_GE(scanText.size(), 32u << 20);
    orna::test::TempDir dir;
    const std::string scan = dir.write("big.ptx", scanText);
    const std::string earlier = orna::test::PlyBuilder().element("vertex", 0).str();
    dir.write("big.ptx.ply", earlier);

    RunOptions options;
    if (c.named) options.env = {orna::test::withoutUnnamedTemporaries()};
    options.out = Stream::discarded;
    options.err = Stream::piped;
    // SIGQUIT, SIGXFSZ and others dump a core by default: none in the build tree.
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    const rlimit noCore{0, core.rlim_max};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const orna::test::Started tool = orna::test::startProgram(ORNA_TOOL, {"convert", scan}, options, "", "");
    ::setrlimit(RLIMIT_CORE, &core);
    ASSERT_GT(tool.pid, 0);

    // Reads the tool's progress until the line of the kill point ends.
    std::string err;
    bool seen = false;
    char buffer[4096];
    while (!seen) {
        const ssize_t n = ::read(tool.errPipe, buffer, sizeof buffer);
        if (n <= 0) break;
        err.append(buffer, static_cast<std::size_t>(n));
        seen = err.find(c.after) != std::string::npos;
    }
    if (seen) ::kill(tool.pid, c.signal);
    int status = 0;
    ::waitpid(tool.pid, &status, 0);
    for (ssize_t n; (n = ::read(tool.errPipe, buffer, sizeof buffer)) > 0;)
        err.append(buffer, static_cast<std::size_t>(n));
    ::close(tool.errPipe);
    ASSERT_TRUE(seen) << "no '" << c.after << "' in:\n" << err;
    if (c.ending == Ending::stops) {
        EXPECT_EQ(statusOf(status), 1);
        EXPECT_NE(err.find("(broken pipe); stopped after converting 0 of 1 scan; not converted: '" + scan + "'\n"),
                  std::string::npos)
            << err;
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
            << "the tool ended with status " << statusOf(status) << " instead of dying of the signal";
    }
    EXPECT_EQ(orna::test::readFile(scan + ".ply"), earlier);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    if (c.ending == Ending::diesLeavingItsTemporary) {
        // The proof that the case wrote under a name: its file is left.
        ASSERT_EQ(left.size(), 3u);
        EXPECT_EQ(left[0].rfind(".orna-tmp-", 0), 0u) << left[0];
        left.erase(left.begin());
    }
    EXPECT_EQ(left, (std::vector<std::string>{"big.ptx", "big.ptx.ply"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolKilled,
    ::testing::Values(
        KillCase{"kill_in_the_first_pass", SIGKILL, " into '"}, KillCase{"kill_at_a_tenth", SIGKILL, ": 10%\n"},
        KillCase{"kill_at_nine_tenths", SIGKILL, ": 90%\n"}, KillCase{"term_in_the_first_pass", SIGTERM, " into '"},
        KillCase{"term_at_a_tenth", SIGTERM, ": 10%\n"}, KillCase{"term_at_half", SIGTERM, ": 50%\n"},
        KillCase{"term_at_nine_tenths", SIGTERM, ": 90%\n"}, KillCase{"interrupt_at_half", SIGINT, ": 50%\n"},
        KillCase{"hangup_at_half", SIGHUP, ": 50%\n"},
        // Where only the tool can remove what it was writing.
        KillCase{"kill_named", SIGKILL, ": 50%\n", true, Ending::diesLeavingItsTemporary},
        KillCase{"term_named", SIGTERM, ": 50%\n", true}, KillCase{"interrupt_named", SIGINT, ": 50%\n", true},
        KillCase{"hangup_named", SIGHUP, ": 50%\n", true}, KillCase{"quit_named", SIGQUIT, ": 50%\n", true},
        KillCase{"user1_named", SIGUSR1, ": 50%\n", true}, KillCase{"user2_named", SIGUSR2, ": 50%\n", true},
        KillCase{"alarm_named", SIGALRM, ": 50%\n", true}, KillCase{"file_size_limit_named", SIGXFSZ, ": 50%\n", true},
        KillCase{"cpu_limit_named", SIGXCPU, ": 50%\n", true},
        KillCase{"virtual_alarm_named", SIGVTALRM, ": 50%\n", true},
        KillCase{"profiling_named", SIGPROF, ": 50%\n", true}, KillCase{"io_possible_named", SIGIO, ": 50%\n", true},
        KillCase{"power_named", SIGPWR, ": 50%\n", true}, KillCase{"abort_named", SIGABRT, ": 50%\n", true},
        KillCase{"first_real_time_named", SIGRTMIN, ": 50%\n", true},
        KillCase{"last_real_time_named", SIGRTMAX, ": 50%\n", true},
        KillCase{"broken_pipe_stops_named", SIGPIPE, ": 50%\n", true, Ending::stops}),
    orna::test::caseName);

}  // namespace

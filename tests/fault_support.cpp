#include "fault_support.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "test_support.h"

namespace ornatest {

const char kPtxHeaderRest[] = "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1";

std::string ptx(const std::string& columns, const std::string& rows, const std::vector<std::string>& points) {
    std::string text = columns + "\n" + rows + kPtxHeaderRest;
    for (const std::string& p : points) text += "\n" + p;
    return text;
}

std::string largeScan(int points) {
    std::string text = std::to_string(points / 100) + "\n100" + kPtxHeaderRest;
    text.reserve(static_cast<std::size_t>(points) * 48);
    char line[96];
    for (int i = 0; i < points; ++i) {
        std::snprintf(line, sizeof line, "\n%d.125 -%d.5 %d.75 0.%06d %d %d %d", i % 9973, i % 7919, i % 104729,
                      i % 999983, i % 256, (i / 3) % 256, (i / 7) % 256);
        text += line;
    }
    return text;
}

std::string cleanConversion(const std::string& text) {
    TempDir scratch;
    const std::string path = scratch.write("clean.ptx", text);
    captureStdout([&] { Wrapper::ptx2ply(path.c_str(), true); });
    return readFile(path + ".ply");
}

std::vector<std::string> temporariesUnder(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->path().filename().string().rfind(".orna-tmp", 0) == 0) found.push_back(it->path().string());
    }
    return found;
}

namespace {

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

}  // namespace

ChildRun inChild(const std::function<int(int report)>& body, unsigned seconds) {
    int out[2], report[2];
    ChildRun run;
    if (::pipe(out) != 0 || ::pipe(report) != 0) return run;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(seconds);  // a hang ends as SIGALRM, which the parent sees
        ::close(out[0]);
        ::close(report[0]);
        ::dup2(out[1], 1);
        const int status = body(report[1]);
        std::fflush(stdout);
        ::_exit(status);
    }
    ::close(out[1]);
    ::close(report[1]);
    if (child < 0) return run;
    // Both are small: reading one to its end cannot block the child on the other.
    run.out = drain(out[0]);
    run.report = drain(report[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) == child) {
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    }
    return run;
}

bool dropToNobody() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

}  // namespace ornatest

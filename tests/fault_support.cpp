/*
 * Builds PTX scans as text, converts one undisturbed for comparison, finds leftover temporaries
 * and gives up root.
 */
#include "fault_support.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "test_support.h"

namespace orna::test {

// Starts with a line end and finishes without one, so the counts go straight before it and each
// point brings its own.
const char kPtxHeaderRest[] = "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1";

std::string ptx(const std::string& columns, const std::string& rows, const std::vector<std::string>& points) {
    std::string text = columns + "\n" + rows + kPtxHeaderRest;
    for (const std::string& p : points) text += "\n" + p;
    return text;
}

std::string largeScan(int points) {
    // Pass a multiple of 100: 5000 points declare 50 columns of 100 rows.
    std::string text = std::to_string(points / 100) + "\n100" + kPtxHeaderRest;
    // 48 characters is the longest line the format below can give.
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
    // The error_code forms do not throw: a directory that cannot be opened gives an empty list.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->path().filename().string().rfind(".orna-tmp", 0) == 0) found.push_back(it->path().string());
    }
    return found;
}

bool dropToNobody() {
    if (::geteuid() != 0) return true;
    // Groups go first, because after setuid the process may no longer change them.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

}  // namespace orna::test

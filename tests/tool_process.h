// The orna tool run as its own process, and what the tool tests feed it and read back.
#ifndef ORNA_TEST_TOOL_PROCESS_H
#define ORNA_TEST_TOOL_PROCESS_H

#include <array>
#include <string>
#include <vector>

#include "child_process.h"

namespace ornatest {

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

// The orna tool run as its own process, and what the tool tests feed it and read back.
#ifndef ORNA_TEST_TOOL_PROCESS_H
#define ORNA_TEST_TOOL_PROCESS_H

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <pcl/point_types.h>

#include "ORNA_TOOL_PCL.h"
#include "child_process.h"
#include "test_support.h"

namespace orna::test {

ToolRun runTool(const std::vector<std::string>& args, const RunOptions& options = {});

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

// The bundled samples: their files, the points of each layer.
extern const char* const kSampleFiles[5];
constexpr int kSamplePoints = 192 * 128;
// The bundled samples copied into `dir`: the tool writes beside the files it is given.
void copySamples(const TempDir& dir);
// A capture set opened through the exported class, its messages kept off standard output.
std::unique_ptr<TORVEN_PCL::PointCloudWrapper> openQuietly(const std::string& base);

// The data lines of an ASCII PLY file, split into words.
std::vector<std::vector<std::string>> plyRows(const std::string& path);
// An ASCII layer of these data lines, declaring as many.
std::string ply(const std::vector<std::string>& points, bool colour = true);
// A PTX scan of one column of five points.
extern const std::string kScan1x5;

// On the colour ramp: blue to green (r 0, g + b 255 give or take the truncation),
// green to yellow (g 255, b 0) or yellow to red (r 255, b 0).
bool onRamp(int r, int g, int b);
std::array<int, 3> colourOf(const pcl::PointXYZRGB& p);

std::vector<std::string> expandAll(const std::vector<std::string>& texts, const std::string& dir);
// Each text on standard output, or on standard error, or not on standard error; "@" expanded.
void expectPrinted(const ToolRun& run, const std::string& dir, const std::vector<std::string>& outHas,
                   const std::vector<std::string>& errHas, const std::vector<std::string>& errLacks);

}  // namespace orna::test

#endif

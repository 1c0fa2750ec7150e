/*
 * Runs the tool as a child process, builds the input text its tests need and reads results back in
 * a form that is easy to compare. A test passes its arguments through expandAll to runTool, then
 * gives the ToolRun and the same directory to expectPrinted, so "@" means one path in both the
 * arguments and the expected messages. plyRows, readPng and openQuietly turn files into words,
 * pixels or a loaded cloud. The functions share no mutable state, so tests may call them in any
 * order.
 */
#include "tool_process.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>

#include "ply_builder.h"

namespace orna::test {

namespace fs = std::filesystem;

ToolRun runTool(const std::vector<std::string>& args, const RunOptions& options) {
    return runProgram(ORNA_TOOL, args, options);
}

std::string expand(std::string text, const std::string& dir) {
    // The search resumes after the inserted text, so an "@" inside `dir` is not expanded again.
    // With "@/a" and "/tmp/x" it goes on from index 6.
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.size()))
        text.replace(at, 1, dir);
    return text;
}

std::string withoutUnnamedTemporaries() { return "LD_PRELOAD=" ORNA_NO_TMPFILE_PRELOAD; }

std::string largeScan() {
    const int columns = 1000, rows = 1300;
    std::string text = std::to_string(columns) + "\n" + std::to_string(rows) +
                       "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
    text.reserve(static_cast<std::size_t>(columns) * rows * 40);
    char line[96];
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // The longest row takes 42 characters, so `line` never cuts one and n is its true
            // length. For r 1001, c 2 the row is "2.001 1001.002 12.002 0.003 2 233 235".
            const int n = std::snprintf(line, sizeof line, "%d.%03d %d.%03d 12.%03d 0.%03d %d %d %d\n", c, r % 1000, r,
                                        c % 1000, (r * c) % 1000, (r + c) % 1000, c % 256, r % 256, (c + r) % 256);
            text.append(line, static_cast<std::size_t>(n));
        }
    return text;
}

Picture readPng(const std::string& path) {
    Picture picture;
    vtkNew<vtkPNGReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkImageData* image = reader->GetOutput();
    int size[3] = {0, 0, 0};
    image->GetDimensions(size);
    const int components = image->GetNumberOfScalarComponents();
    // The loop below reads single bytes and three of them per pixel; an image of another kind
    // gives a Picture of size 0 x 0 without pixels.
    if (components < 3 || image->GetScalarType() != VTK_UNSIGNED_CHAR) return picture;
    picture.width = size[0];
    picture.height = size[1];
    const auto* data = static_cast<const unsigned char*>(image->GetScalarPointer());
    for (int y = picture.height - 1; y >= 0; --y)  // VTK's rows start at the bottom
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char* p =
                data + (static_cast<std::size_t>(y) * static_cast<std::size_t>(size[0]) + static_cast<std::size_t>(x)) *
                           static_cast<std::size_t>(components);
            // A fourth component, such as alpha, is stepped over by the index and dropped here.
            picture.pixels.push_back({p[0], p[1], p[2]});
        }
    return picture;
}

const char* const kSampleFiles[5] = {"capture/facade.ply", "capture/facade.REFLECTANCE.ply", "capture/facade.RGB.ply",
                                     "capture/facade.THERMAL.ply", "scan/facade.ptx"};
void copySamples(const TempDir& dir) {
    // Without a recursive option, files in subdirectories are not copied. A failure, such as a
    // file already there, throws.
    fs::copy(ORNA_SAMPLES_DIR "/capture", dir.path() + "/capture");
    fs::copy(ORNA_SAMPLES_DIR "/scan", dir.path() + "/scan");
}

std::unique_ptr<Wrapper> openQuietly(const std::string& base) {
    std::unique_ptr<Wrapper> cloud;
    // A copy of its own, because data() of a const string gives no writable char pointer.
    std::string path = base;
    captureStdout([&] { cloud = std::make_unique<Wrapper>(path.data()); });
    return cloud;
}

std::vector<std::vector<std::string>> plyRows(const std::string& path) {
    const std::string text = readFile(path);
    std::vector<std::vector<std::string>> rows;
    // 11 is the length of "end_header" and its newline, so the file must have that line.
    for (const std::string& line : lines(text.substr(text.find("end_header\n") + 11))) rows.push_back(words(line));
    return rows;
}

bool onRamp(int r, int g, int b) {
    // (0, 128, 127) and (0, 127, 127) pass, with sums 255 and 254; (0, 100, 100) does not.
    return (r == 0 && g + b >= 254 && g + b <= 255) || (b == 0 && (g == 255 || r == 255));
}

std::array<int, 3> colourOf(const pcl::PointXYZRGB& p) { return {p.r, p.g, p.b}; }

std::vector<std::string> expandAll(const std::vector<std::string>& texts, const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& text : texts) out.push_back(expand(text, dir));
    return out;
}

void expectPrinted(const ToolRun& run, const std::string& dir, const std::vector<std::string>& outHas,
                   const std::vector<std::string>& errHas, const std::vector<std::string>& errLacks) {
    for (const std::string& m : outHas)
        EXPECT_NE(run.out.find(expand(m, dir)), std::string::npos) << "no '" << m << "' in:\n" << run.out;
    for (const std::string& m : errHas)
        EXPECT_NE(run.err.find(expand(m, dir)), std::string::npos) << "no '" << m << "' in:\n" << run.err;
    for (const std::string& m : errLacks)
        EXPECT_EQ(run.err.find(expand(m, dir)), std::string::npos) << "'" << m << "' in:\n" << run.err;
}

const std::string kScan1x5 =
    "1\n5\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
    "0 0 -1 0.1\n0 0 1 0.2\n0 1 0 0.3\n1 0 0 0.4\n0 2 0 0.5\n";

std::string ply(const std::vector<std::string>& points, bool colour) {
    PlyBuilder file;
    // The count comes from the list, so an empty list gives a valid header that declares 0
    // vertices.
    file.element("vertex", points.size()).properties(colour ? kPlyXyzRgb : kPlyXyz);
    for (const std::string& p : points) file.data(p + "\n");
    return file.str();
}

}  // namespace orna::test

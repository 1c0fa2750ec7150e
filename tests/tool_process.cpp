#include "tool_process.h"

#include <cstdio>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>

namespace ornatest {

ToolRun orna(const std::vector<std::string>& args, const RunOptions& options) {
    return runProgram(ORNA_TOOL, args, options);
}

std::string expand(std::string text, const std::string& dir) {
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
    if (components < 3 || image->GetScalarType() != VTK_UNSIGNED_CHAR) return picture;
    picture.width = size[0];
    picture.height = size[1];
    const auto* data = static_cast<const unsigned char*>(image->GetScalarPointer());
    for (int y = picture.height - 1; y >= 0; --y)  // VTK's rows start at the bottom
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char* p =
                data + (static_cast<std::size_t>(y) * static_cast<std::size_t>(size[0]) + static_cast<std::size_t>(x)) *
                           static_cast<std::size_t>(components);
            picture.pixels.push_back({p[0], p[1], p[2]});
        }
    return picture;
}

}  // namespace ornatest

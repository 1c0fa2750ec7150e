// What the orna tool checks and learns about files before it hands them to
// the library: our own clear errors, and the files of a capture set's layers.
#ifndef ORNA_TOOL_FILES_H
#define ORNA_TOOL_FILES_H

#include <string>
#include <vector>

namespace orna_tool {

// The checks read a file's first bytes only, and never wait on a FIFO or a device.
// "" when `path` is a readable PLY file with a vertex element, else why it is
// not (naming the path). Its first line is "ply", blanks or a CR after it allowed.
std::string plyFileProblem(const std::string& path);
// "" when `path` is a readable file whose first two lines are PTX column and row counts.
std::string ptxFileProblem(const std::string& path);

// "" when a file can be written at `path`: its directory exists and takes new files.
std::string outputFileProblem(const std::string& path);

// The path as the library must see it: a bare file name gets "./", since the
// capture-set opener refuses a path without a directory.
std::string withDirectory(const std::string& path);

struct LayerFile {
    std::string path;
    std::string description;  // "XYZ" for the base file, else the companion's tag, upper case
};

// The files the path constructor reads for `basePath`, in its layer order: the
// base, then every <base>.<TAG>.ply beside it (any letter case), sorted by
// their upper-cased names, then by bytes.
std::vector<LayerFile> captureLayerFiles(const std::string& basePath);

// Number of blank-separated tokens on the first point line of a PTX file, or 0.
int ptxPointTokens(const std::string& path);

bool endsWithNoCase(const std::string& text, const std::string& suffix);
std::string upperAscii(std::string text);

}  // namespace orna_tool

#endif

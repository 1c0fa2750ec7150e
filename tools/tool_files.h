// What the orna tool checks and learns about files before it hands them to
// the library: our own clear errors, and the files of a capture set's layers.
#ifndef ORNA_TOOL_FILES_H
#define ORNA_TOOL_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace orna_tool {

// The checks read a file's first bytes only, and never wait on a FIFO or a device.
// "" when `path` is a readable PLY file with a vertex element, else why it is
// not (naming the path). Its first line is "ply", blanks or a CR after it allowed.
std::string plyFileProblem(const std::string& path);
// "" when `path` is a readable file whose first two lines are PTX column and row counts.
std::string ptxFileProblem(const std::string& path);

// Their verdicts on a regular file's first bytes `head` (at most what they
// read) and the size its metadata gave, which need not agree: no I/O.
std::string plyHeadProblem(const std::string& path, const std::string& head, std::uint64_t size);
std::string ptxHeadProblem(const std::string& path, const std::string& head, std::uint64_t size);

// "" when a file can be written at `path`: its directory exists and takes new files, or the
// file exists and may be written (it is then rewritten in place).
std::string outputFileProblem(const std::string& path);

// The path as the library must see it: "./" before a path that the capture
// set's naming rules find no directory in (a bare file name), which the
// opener would refuse.
std::string withDirectory(const std::string& path);

// Number of blank-separated tokens on the first point line of a PTX file, or 0.
int ptxPointTokens(const std::string& path);

bool endsWithNoCase(const std::string& text, const std::string& suffix);

}  // namespace orna_tool

#endif

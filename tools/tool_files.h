// What the orna tool checks and learns about files before it hands them to
// the library: our own clear errors, and the files of a capture set's layers.
#ifndef ORNA_TOOL_FILES_H
#define ORNA_TOOL_FILES_H

#include <string>

namespace orna::tool {

// The checks read a file's first bytes only, and never wait on a FIFO or a
// device; their rules are the library's (cloud/file_checks.h).
// "" when `path` can be a capture set's base file, else why it cannot, naming the path.
std::string plyFileProblem(const std::string& path);
// "" when `path` is a readable file whose first two lines are PTX column and row counts.
std::string ptxFileProblem(const std::string& path);

// "" when a file can be written at `path`: its directory exists and takes new files, or the
// file exists and may be written (it is then rewritten in place).
std::string outputFileProblem(const std::string& path);

// Number of blank-separated tokens on the first point line of a PTX file, or 0.
int ptxPointTokens(const std::string& path);

bool endsWithNoCase(const std::string& text, const std::string& suffix);

}  // namespace orna::tool

#endif

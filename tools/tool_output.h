// The tool's own lines: progress, warnings and failures on standard error,
// results on standard output. Each line is written whole and at once, from
// any thread, and starts a line of its own even where the library's text
// left one open.
#ifndef ORNA_TOOL_OUTPUT_H
#define ORNA_TOOL_OUTPUT_H

#include <cstddef>
#include <string>

namespace orna::tool {

void setQuiet(bool quiet);
bool quiet();

// "orna: <text>": hidden when quiet.
void progress(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "orna: warning: <text>": shown even when quiet; it changes no exit status.
void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "orna: <text>": a failure, always shown.
void failure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text of another program part (the library's messages, PCL's), written as
// it is; the next line of the tool starts on a line of its own.
void errorStreamText(const char* text, std::size_t size);
// Ends the line such text left open, if any.
void endOpenLine();

// A result on standard output, flushed at once so that a pipe sees it now.
// False when it could not be written; so is every result after a failure.
bool result(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text for standard output as it is (a table, a JSON document, the help), flushed.
bool resultText(const std::string& text);
// Why results could not be written to standard output ("cannot write the
// results: standard output is closed", ...), given once; "" when every write
// and flush of them succeeded, and after it has been given.
std::string takeStandardOutputProblem();
// Results can no longer reach standard output, for a cause found elsewhere
// (a SIGPIPE): `error` is the errno taken, unless a write failed first.
void resultsCannotBeWritten(int error);

}  // namespace orna::tool

#endif

/*
 * Sends the tool's lines to standard error with raw writes, and results to standard output through
 * stdio with a flush. One mutex covers both streams and the state behind them: whether standard
 * error stands in mid-line, and the errno that first stopped a result. Text passed to
 * errorStreamText may leave a line open, which the next toolLine or endOpenLine closes. Once a
 * result has failed, later ones are refused, and takeStandardOutputProblem words the kept errno
 * once.
 */
#include "tool_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace orna::tool {
namespace {

bool quietMode = false;
std::mutex streamLock;
bool lineOpen = false;         // standard error's last byte is not a line end
int resultError = 0;           // errno of the first result that could not be written
bool resultErrorTold = false;  // takeStandardOutputProblem has given it

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        // On an error other than EINTR the rest of the text is dropped, and the caller is not
        // told.
        if (written <= 0) return;
        // A write may take only part: 4 of 10 bytes taken leaves 6 for the next pass.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

std::string formatted(const char* format, va_list arguments) {
    // The measuring pass uses up its va_list, so it gets a copy and the second pass gets the
    // original.
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return "";
    // The extra byte holds the terminating zero that vsnprintf writes: "ab" needs 3, then the
    // resize cuts it back to 2.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// One write for the whole line: lines of parallel conversions, and of other
// processes writing to the same pipe, never mix within a line.
void toolLine(const char* prefix, const std::string& text) {
    const std::lock_guard<std::mutex> hold(streamLock);
    std::string line = lineOpen ? "\n" : "";
    line += prefix;
    line += text;
    line += '\n';
    // Text still buffered in stdio must go out first, since writeAll bypasses that buffer.
    std::fflush(stderr);
    writeAll(STDERR_FILENO, line.data(), line.size());
    lineOpen = false;
}

}  // namespace

void setQuiet(bool quiet) { quietMode = quiet; }
bool quiet() { return quietMode; }

void progress(const char* format, ...) {
    if (quietMode) return;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    toolLine("orna: ", text);
}

void warning(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    toolLine("orna: warning: ", text);
}

void failure(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    toolLine("orna: ", text);
}

void errorStreamText(const char* text, std::size_t size) {
    if (size == 0) return;
    const std::lock_guard<std::mutex> hold(streamLock);
    std::fflush(stderr);
    writeAll(STDERR_FILENO, text, size);
    // Only the last byte counts: "a\nb" leaves a line open, "a\n" does not.
    lineOpen = text[size - 1] != '\n';
}

void endOpenLine() {
    const std::lock_guard<std::mutex> hold(streamLock);
    if (!lineOpen) return;
    writeAll(STDERR_FILENO, "\n", 1);
    lineOpen = false;
}

bool resultText(const std::string& text) {
    const std::lock_guard<std::mutex> hold(streamLock);
    if (resultError != 0) return false;
    errno = 0;
    // fwrite may merely fill the buffer, so a full disk or closed pipe can first show in fflush.
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
    // EIO stands in when no errno was set, as a zero here would mean that nothing failed.
    resultError = errno != 0 ? errno : EIO;
    return false;
}

bool result(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    return resultText(text + '\n');
}

void resultsCannotBeWritten(int error) {
    const std::lock_guard<std::mutex> hold(streamLock);
    if (resultError == 0) resultError = error;
}

std::string takeStandardOutputProblem() {
    const std::lock_guard<std::mutex> hold(streamLock);
    if (resultError == 0 || resultErrorTold) return "";
    resultErrorTold = true;
    // A descriptor closed at start was filled with one that refuses writes.
    if (resultError == EBADF) return "cannot write the results: standard output is closed";
    if (resultError == EPIPE) return "cannot write the results: nothing reads standard output any more (broken pipe)";
    return std::string("cannot write the results to standard output: ") + std::strerror(resultError);
}

}  // namespace orna::tool

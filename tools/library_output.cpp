#include "library_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

namespace orna_tool {
namespace {
bool quietMode = false;
}  // namespace

LibraryOutput::LibraryOutput(bool shown, bool endsLine) : shown_(shown), endsLine_(endsLine), saved_(-1) {
    std::fflush(stdout);
    std::fflush(stderr);
    saved_ = ::dup(STDOUT_FILENO);
    const int target = shown_ ? ::dup(STDERR_FILENO) : ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && target >= 0) ::dup2(target, STDOUT_FILENO);
    if (target >= 0) ::close(target);
}

LibraryOutput::~LibraryOutput() {
    if (shown_ && endsLine_) std::fputc('\n', stdout);
    std::fflush(stdout);
    if (saved_ >= 0) {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
}

void setQuiet(bool quiet) { quietMode = quiet; }
bool quiet() { return quietMode; }

void progress(const char* format, ...) {
    if (quietMode) return;
    std::fputs("orna: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}

}  // namespace orna_tool

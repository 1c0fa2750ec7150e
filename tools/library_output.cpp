#include "library_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <pcl/console/print.h>

#include "ORNA_TOOL_PCL.h"
#include "tool_output.h"

namespace orna::tool {
namespace {

thread_local LibraryMessages* current = nullptr;

void installSink(LibraryMessages* messages) {
    current = messages;
    TORVEN_PCL::PointCloudWrapper::setThreadMessageSink(messages ? &LibraryMessages::sink : nullptr, messages);
}

}  // namespace

LibraryMessages::LibraryMessages(Mode mode) : mode_(mode), threadSink_(true), outer_(current) { installSink(this); }

LibraryMessages::LibraryMessages(Mode mode, TORVEN_PCL::OpenOptions& options)
    : mode_(mode), threadSink_(false), outer_(nullptr) {
    options.messages = &LibraryMessages::sink;
    options.messagesContext = this;
}

LibraryMessages::~LibraryMessages() {
    if (mode_ == Mode::shown) endOpenLine();
    if (threadSink_) installSink(outer_);
}

void LibraryMessages::sink(int stream, const char* text, std::size_t size, void* context) {
    static_cast<LibraryMessages*>(context)->take(stream, text, size);
}

void LibraryMessages::take(int stream, const char* text, std::size_t size) {
    // A warning of PCL's console is a message of its own: it gets its own line.
    const bool ownLine = stream == 2;
    switch (mode_) {
        case Mode::shown:
            if (ownLine) endOpenLine();
            errorStreamText(text, size);
            if (ownLine) endOpenLine();
            break;
        case Mode::kept:
            if (ownLine && !kept_.empty() && kept_.back() != '\n') kept_ += '\n';
            kept_.append(text, size);
            if (ownLine && !kept_.empty() && kept_.back() != '\n') kept_ += '\n';
            break;
        case Mode::hidden: break;
    }
}

void printKept(const std::string& text) {
    if (text.empty()) return;
    endOpenLine();
    errorStreamText(text.data(), text.size());
    endOpenLine();
}

ForeignStdout::ForeignStdout(bool shown) : saved_(-1) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int target = shown ? ::dup(STDERR_FILENO) : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && target >= 0) ::dup2(target, STDOUT_FILENO);
    if (target >= 0) ::close(target);
}

ForeignStdout::~ForeignStdout() {
    std::fflush(stdout);
    if (saved_ >= 0) {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
}

void setUpForeignMessages(bool quietly) {
    pcl::console::enableColoredOutput(stdout, ::isatty(STDOUT_FILENO) == 1);
    pcl::console::enableColoredOutput(stderr, ::isatty(STDERR_FILENO) == 1);
    if (quietly) pcl::console::setVerbosityLevel(pcl::console::L_ALWAYS);
}

}  // namespace orna::tool

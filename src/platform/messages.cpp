/*
 * Routes each message to the first receiver the calling thread has: its innermost capture, then
 * its sink, then the process's streams. The choice is made anew at every call from thread-local
 * variables, so it needs no lock, and a new thread starts with neither capture nor sink.
 * MessageCapture and ThreadSinkScope save what they replace and put it back when destroyed, so
 * nested ones must end in reverse order, on the thread that made them.
 */
#include "platform/messages.h"

#include <cstdarg>
#include <cstdio>

#include <pcl/console/print.h>

namespace ornapcl {
namespace {

thread_local MessageCapture* current = nullptr;
thread_local MessageSinkFunction sinkFunction = nullptr;
thread_local void* sinkContext = nullptr;

void appendFormatted(std::string& out, const char* format, va_list arguments) {
    va_list copy;
    // vsnprintf uses up the list it is given, so the first try works on a copy and the arguments
    // stay usable for the second.
    va_copy(copy, arguments);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return;
    // The length leaves out the terminating null: 255 characters fit in the buffer, 256 take the
    // longer path below.
    if (static_cast<std::size_t>(length) < sizeof small) {
        out.append(small, static_cast<std::size_t>(length));
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(&out[at], static_cast<std::size_t>(length) + 1, format, arguments);
    out.resize(at + static_cast<std::size_t>(length));
}

// Where the capture's next standard-output text goes: the end of the last
// text when that is standard output's too.
std::string& capturedOutput() {
    std::vector<CapturedMessages::Text>& texts = current->messages().texts;
    // Output "a", output "b", a warning, then output "c" make three entries: "ab", the warning and
    // "c".
    if (texts.empty() || texts.back().stream != 1) texts.push_back({1, std::string()});
    return texts.back().text;
}

void sendWarning(std::string text) {
    if (current) current->messages().texts.push_back({2, std::move(text)});
    else if (sinkFunction) sinkFunction(2, text.data(), text.size(), sinkContext);
    else pcl::console::print(pcl::console::L_WARN, "%s", text.c_str());
}

void dropMessage(int, const char*, std::size_t, void*) {}

}  // namespace

ThreadSinkScope::ThreadSinkScope(MessageSinkFunction sink, void* context)
    : outerSink_(sinkFunction), outerContext_(sinkContext) {
    // A null sinkFunction means the streams, so silence needs a function that does nothing.
    setThreadSink(sink ? sink : dropMessage, context);
}

ThreadSinkScope::~ThreadSinkScope() { setThreadSink(outerSink_, outerContext_); }

void setThreadSink(MessageSinkFunction sink, void* context) {
    sinkFunction = sink;
    sinkContext = context;
}

void say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (current) {
        appendFormatted(capturedOutput(), format, arguments);
    } else if (sinkFunction) {
        std::string text;
        appendFormatted(text, format, arguments);
        sinkFunction(1, text.data(), text.size(), sinkContext);
    } else {
        std::vprintf(format, arguments);
    }
    va_end(arguments);
}

void sayText(std::string_view text) {
    if (current) capturedOutput().append(text);
    else if (sinkFunction) sinkFunction(1, text.data(), text.size(), sinkContext);
    else std::fwrite(text.data(), 1, text.size(), stdout);
}

void warn(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text;
    appendFormatted(text, format, arguments);
    va_end(arguments);
    sendWarning(std::move(text));
}

MessageCapture::MessageCapture() : outer_(current) { current = this; }

MessageCapture::~MessageCapture() { current = outer_; }

std::string CapturedMessages::output() const {
    std::string joined;
    for (const Text& t : texts)
        if (t.stream == 1) joined += t.text;
    return joined;
}

std::vector<std::string> CapturedMessages::warnings() const {
    std::vector<std::string> each;
    for (const Text& t : texts)
        if (t.stream == 2) each.push_back(t.text);
    return each;
}

void replay(const CapturedMessages& messages) {
    for (const CapturedMessages::Text& t : messages.texts) {
        // The text is already formatted, so it goes to the functions that take no format, and a
        // percent sign in it stays as it is.
        if (t.stream == 1) sayText(t.text);
        else sendWarning(t.text);
    }
}

}  // namespace ornapcl

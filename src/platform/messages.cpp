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
    va_copy(copy, arguments);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return;
    if (static_cast<std::size_t>(length) < sizeof small) {
        out.append(small, static_cast<std::size_t>(length));
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(&out[at], static_cast<std::size_t>(length) + 1, format, arguments);
    out.resize(at + static_cast<std::size_t>(length));
}

}  // namespace

void setThreadSink(MessageSinkFunction sink, void* context) {
    sinkFunction = sink;
    sinkContext = context;
}

void say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (current) {
        appendFormatted(current->messages().output, format, arguments);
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
    if (current) current->messages().output.append(text);
    else if (sinkFunction) sinkFunction(1, text.data(), text.size(), sinkContext);
    else std::fwrite(text.data(), 1, text.size(), stdout);
}

void warn(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text;
    appendFormatted(text, format, arguments);
    va_end(arguments);
    if (current) current->messages().warnings.push_back(std::move(text));
    else if (sinkFunction) sinkFunction(2, text.data(), text.size(), sinkContext);
    else pcl::console::print(pcl::console::L_WARN, "%s", text.c_str());
}

MessageCapture::MessageCapture() : outer_(current) { current = this; }

MessageCapture::~MessageCapture() { current = outer_; }

void replay(const CapturedMessages& messages) {
    sayText(messages.output);
    for (const std::string& w : messages.warnings) warn("%s", w.c_str());
}

}  // namespace ornapcl

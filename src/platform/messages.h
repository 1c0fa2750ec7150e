// Where the library's messages go: standard output (and PCL's console for
// warnings), or, while a MessageCapture is alive on the calling thread, into
// that capture, so that steps run on several threads can be printed in their
// sequential order afterwards.
#ifndef ORNAPCL_PLATFORM_MESSAGES_H
#define ORNAPCL_PLATFORM_MESSAGES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ornapcl {

// printf to standard output, or to the thread's capture.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text up to its end (NULs included), as one fwrite.
void sayText(std::string_view text);
// A warning through pcl::console::print at warning level, or to the thread's capture.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sends the calling thread's messages to `sink` (stream 1 output, 2 warnings)
// when no capture is alive; null sends them to the streams again.
using MessageSinkFunction = void (*)(int stream, const char* text, std::size_t size, void* context);
void setThreadSink(MessageSinkFunction sink, void* context);

// While alive, the calling thread's messages go to `sink`, or nowhere when it
// is null; then where they went before. A call's steps on other threads are
// replayed on the calling thread (see MessageCapture), so theirs go there too.
class ThreadSinkScope {
public:
    ThreadSinkScope(MessageSinkFunction sink, void* context);
    ~ThreadSinkScope();
    ThreadSinkScope(const ThreadSinkScope&) = delete;
    ThreadSinkScope& operator=(const ThreadSinkScope&) = delete;

private:
    MessageSinkFunction outerSink_;
    void* outerContext_;
};

// One ordered sequence of what was said on both streams, so that a replay
// keeps the order across them where both reach one place (a file, a pipe, a sink).
struct CapturedMessages {
    struct Text {
        int stream;  // as the sink's: 1 standard output, 2 PCL's console
        std::string text;
    };
    // In the order said; standard output's texts said one after another are
    // joined, each warning is an entry of its own.
    std::vector<Text> texts;

    std::string output() const;                 // what would have reached standard output
    std::vector<std::string> warnings() const;  // what would have gone through PCL's console, one entry a call
};

// Says captured messages again, in their order, where the calling thread's
// messages go now.
void replay(const CapturedMessages& messages);

// Captures the messages of the calling thread from construction to
// destruction; captures nest, the innermost one receives.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    CapturedMessages& messages() { return messages_; }

private:
    CapturedMessages messages_;
    MessageCapture* outer_;
};

}  // namespace ornapcl

#endif

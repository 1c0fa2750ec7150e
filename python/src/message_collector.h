// The library's messages of one call, kept instead of printed: the binding
// hands them to Python once the call is over, which shows them only on request.
#ifndef ORNA_PYTHON_MESSAGE_COLLECTOR_H
#define ORNA_PYTHON_MESSAGE_COLLECTOR_H

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ORNA_TOOL_PCL.h"

namespace orna::python {

// Stream 1 is what the library prints on standard output, 2 its warnings.
struct MessageChunk {
    int stream = 1;
    std::string text;
};

// Takes the calling thread's messages from construction to destruction, then
// sends them to the streams again: the library keeps no earlier sink to
// restore. Or, given an opening's options, becomes that opening's sink: the
// thread's own messages are not touched.
class MessageCollector {
public:
    MessageCollector();
    explicit MessageCollector(TORVEN_PCL::OpenOptions& options);
    ~MessageCollector();
    MessageCollector(const MessageCollector&) = delete;
    MessageCollector& operator=(const MessageCollector&) = delete;

    // The messages so far, in order: consecutive output text in one chunk, each warning in one of its own.
    std::vector<MessageChunk> take();

private:
    static void receive(int stream, const char* text, std::size_t size, void* context);

    std::mutex mutex_;  // a sink may be called from another thread than the one that set it
    std::vector<MessageChunk> chunks_;
    bool threadSink_;
};

}  // namespace orna::python

#endif

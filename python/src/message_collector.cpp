/*
 * Gathers library messages through a static callback that gets the collector back from its context
 * pointer, merging them under a mutex until take() empties the store.
 */
#include "message_collector.h"

#include "ORNA_TOOL_PCL.h"

namespace orna::python {

MessageCollector::MessageCollector() : threadSink_(true) {
    TORVEN_PCL::PointCloudWrapper::setThreadMessageSink(&receive, this);
}

// The options keep a pointer to this collector and the destructor does not clear it, so no opening
// may use them afterwards.
MessageCollector::MessageCollector(TORVEN_PCL::OpenOptions& options) : threadSink_(false) {
    options.messages = &receive;
    options.messagesContext = this;
}

MessageCollector::~MessageCollector() {
    if (threadSink_) TORVEN_PCL::PointCloudWrapper::setThreadMessageSink(nullptr, nullptr);
}

std::vector<MessageChunk> MessageCollector::take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(chunks_, {});
}

// Pieces 1 "a", 1 "b", 2 "w", 1 "c" become three chunks: "ab", "w", "c".
void MessageCollector::receive(int stream, const char* text, std::size_t size, void* context) {
    auto& self = *static_cast<MessageCollector*>(context);
    const std::lock_guard<std::mutex> lock(self.mutex_);
    // Output text runs on; each warning stays one entry, as the library keeps them.
    if (stream != 1 || self.chunks_.empty() || self.chunks_.back().stream != stream)
        self.chunks_.push_back({stream, {}});
    self.chunks_.back().text.append(text, size);
}

}  // namespace orna::python

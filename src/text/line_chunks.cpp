#include "text/line_chunks.h"

#include <algorithm>
#include <cstring>

#include "text/line_reader.h"

namespace ornapcl {

std::uint64_t lineChunkCount(std::uint64_t size, std::uint64_t chunkBytes) {
    return size == 0 ? 0 : (size - 1) / chunkBytes + 1;
}

void LineChunk::load(const ReadAt& read, std::uint64_t size, std::uint64_t chunkBytes, std::uint64_t index) {
    read_ = &read;
    filled_ = limit_ = first_ = at_ = 0;
    atFileEnd_ = true;
    const std::uint64_t begin = index * chunkBytes;
    if (index >= lineChunkCount(size, chunkBytes)) {
        from_ = size;
        return;
    }
    const std::uint64_t rangeEnd = begin + std::min(chunkBytes, size - begin);
    // One byte before the chunk tells whether a line starts at its first byte.
    from_ = index == 0 ? 0 : begin - 1;
    const auto wanted = static_cast<std::size_t>(rangeEnd - from_);
    // Room for the last line's reading on: the buffer never moves once loaded,
    // so that the views handed out stay valid.
    const std::size_t needed = wanted + LineReader::kMaxLine + 1;
    if (capacity_ < needed) {
        buffer_.reset();
        buffer_.reset(new char[needed]);
        capacity_ = needed;
    }
    filled_ = read(from_, buffer_.get(), wanted);
    atFileEnd_ = filled_ < wanted || rangeEnd == size;
    limit_ = static_cast<std::size_t>(rangeEnd - from_);
    if (index > 0) {
        const void* hit = std::memchr(buffer_.get(), '\n', filled_);
        first_ = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - buffer_.get()) + 1 : limit_;
    }
    at_ = first_;
}

bool LineChunk::next(std::string_view& line) {
    if (at_ >= limit_ || at_ >= filled_) return false;
    const char* const start = buffer_.get() + at_;
    const void* hit = std::memchr(start, '\n', filled_ - at_);
    if (!hit && !atFileEnd_ && filled_ < at_ + LineReader::kMaxLine + 1) {
        // The last line runs past the chunk: read on as far as a LineReader
        // keeps of it, and a byte more to see whether it ends there.
        const std::size_t wanted = at_ + LineReader::kMaxLine + 1 - filled_;
        const std::size_t got = (*read_)(from_ + filled_, buffer_.get() + filled_, wanted);
        if (got < wanted) atFileEnd_ = true;
        hit = std::memchr(buffer_.get() + filled_, '\n', got);
        filled_ += got;
    }
    const std::size_t length = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - start) : filled_ - at_;
    line = std::string_view(start, std::min(length, LineReader::kMaxLine));
    // A line with no end in sight is the chunk's last: it ends at the end of
    // the file, or past what is kept of it.
    at_ = hit ? at_ + length + 1 : filled_;
    return true;
}

}  // namespace ornapcl

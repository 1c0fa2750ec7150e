// Lines of a file, read in large blocks and handed out in place.
#ifndef ORNAPCL_LINE_READER_H
#define ORNAPCL_LINE_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/input_file.h"

namespace ornapcl {

class LineReader {
public:
    explicit LineReader(platform::InputFile& file, std::size_t blockSize = 1u << 20);

    // The next line without its '\n'; false when no line remains. A last line
    // without a line end is a line; an empty file has none. The view is valid
    // until the next call.
    bool next(std::string_view& line) {
        // Inline for the common case, a whole line in the buffer: data files are
        // millions of short lines.
        return takeBufferedLine(line) || nextAfterRefill(line);
    }

    // Bytes of the file consumed by the lines returned so far, line ends included.
    std::uint64_t consumed() const { return consumed_; }

private:
    // The next whole line already in the buffer, if there is one.
    bool takeBufferedLine(std::string_view& line) {
        const char* start = buffer_.data() + begin_;
        const std::size_t available = end_ - begin_;
        const void* hit = std::memchr(start + scanned_, '\n', available - scanned_);
        if (!hit) {
            scanned_ = available;
            return false;
        }
        const auto length = static_cast<std::size_t>(static_cast<const char*>(hit) - start);
        line = std::string_view(start, length);
        begin_ += length + 1;
        consumed_ += length + 1;
        scanned_ = 0;
        return true;
    }
    bool refill();
    bool nextAfterRefill(std::string_view& line);

    platform::InputFile& file_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // first unread byte in buffer_
    std::size_t end_ = 0;    // one past the last valid byte
    std::size_t scanned_ = 0;  // bytes after begin_ known to hold no '\n'
    bool eof_ = false;
    std::uint64_t consumed_ = 0;
};

}  // namespace ornapcl

#endif

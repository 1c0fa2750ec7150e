// Lines of a byte source, read in large blocks and handed out in place.
#ifndef ORNAPCL_TEXT_LINE_READER_H
#define ORNAPCL_TEXT_LINE_READER_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/byte_source.h"

namespace ornapcl {

class LineReader {
public:
    // No line is longer than this: the rest of a longer line is skipped, so
    // memory never follows a file that holds no line end.
    static constexpr std::size_t kMaxLine = std::size_t{1} << 20;

    explicit LineReader(platform::ByteSource& source, std::size_t blockSize = 1u << 20);

    // The next line without its '\n', cut to kMaxLine bytes; false when no
    // line remains. A last line without a line end is a line; an empty file
    // has none. The view is valid until the next call.
    bool next(std::string_view& line);
    // Whether the last line next() handed out was longer than kMaxLine, and cut.
    bool lastLineCut() const { return cut_; }

    // Bytes of the source consumed by the lines returned so far, line ends and
    // skipped tails included.
    std::uint64_t consumed() const { return consumed_; }

    // The bytes read from the source after the last line returned (the rest of
    // a cut line skipped first); the source goes on after them. For readers
    // that switch from lines to blocks. Valid until the next call.
    std::string_view remainder();

    // The bytes read ahead and not handed out yet, for a caller that reads whole
    // lines in place; empty while the tail of a cut line is still to skip.
    // Valid until the next call.
    std::string_view buffered() const {
        return std::string_view(buffer_.data() + begin_, skipping_ ? 0 : end_ - begin_);
    }
    // Takes the first `n` bytes of buffered() as read; they end with a line end,
    // and no line among them is longer than kMaxLine.
    void consume(std::size_t n) {
        if (n == 0) return;
        begin_ += n;
        consumed_ += n;
        scanned_ = 0;
    }

private:
    // The next whole line already in the buffer, if there is one.
    bool takeBufferedLine(std::string_view& line);
    bool refill();
    bool nextAfterRefill(std::string_view& line);
    // Drops bytes up to and including the next '\n'; false at the end of the source.
    bool skipToLineEnd();

    platform::ByteSource& source_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;    // first unread byte in buffer_
    std::size_t end_ = 0;      // one past the last valid byte
    std::size_t scanned_ = 0;  // bytes after begin_ known to hold no '\n'
    bool eof_ = false;
    bool skipping_ = false;  // the last line was cut; its tail is still to skip
    bool cut_ = false;
    std::uint64_t consumed_ = 0;
};

}  // namespace ornapcl

#endif

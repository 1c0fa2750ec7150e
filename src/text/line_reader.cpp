#include "text/line_reader.h"

#include <algorithm>
#include <cstring>

namespace ornapcl {

// A small file gets a buffer of its size (plus room to see its end), not a whole block.
LineReader::LineReader(platform::ByteSource& source, std::size_t blockSize)
    : source_(source),
      buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(blockSize > 0 ? blockSize : 1, source.size() + 1))) {}

bool LineReader::takeBufferedLine(std::string_view& line) {
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const void* hit = std::memchr(start + scanned_, '\n', available - scanned_);
    if (!hit) {
        scanned_ = available;
        return false;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(hit) - start);
    line = std::string_view(start, length < kMaxLine ? length : kMaxLine);
    cut_ = length > kMaxLine;
    begin_ += length + 1;
    consumed_ += length + 1;
    scanned_ = 0;
    return true;
}

bool LineReader::next(std::string_view& line) {
    return (!skipping_ && takeBufferedLine(line)) || nextAfterRefill(line);
}

bool LineReader::refill() {
    if (eof_) return false;
    // Move the partial line to the front; grow only when it fills the whole
    // buffer, so memory follows the longest line (at most kMaxLine), not the file.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const std::size_t got = source_.read(buffer_.data() + end_, buffer_.size() - end_);
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool LineReader::skipToLineEnd() {
    for (;;) {
        const std::size_t available = end_ - begin_;
        const void* hit = std::memchr(buffer_.data() + begin_, '\n', available);
        if (hit) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(hit) - (buffer_.data() + begin_));
            begin_ += length + 1;
            consumed_ += length + 1;
            scanned_ = 0;
            return true;
        }
        consumed_ += available;
        begin_ = end_ = scanned_ = 0;
        if (!refill()) return false;
    }
}

bool LineReader::nextAfterRefill(std::string_view& line) {
    if (skipping_) {
        skipping_ = false;
        if (!skipToLineEnd()) return false;
        if (takeBufferedLine(line)) return true;
    }
    for (;;) {
        const bool more = refill();
        if (more && takeBufferedLine(line)) return true;
        const std::size_t available = end_ - begin_;
        if (available > kMaxLine) {
            // Longer than any line is kept: its first kMaxLine bytes, the rest skipped later.
            line = std::string_view(buffer_.data() + begin_, kMaxLine);
            cut_ = true;
            consumed_ += available;
            begin_ = end_;
            scanned_ = 0;
            skipping_ = true;
            return true;
        }
        if (!more) {
            if (available == 0) return false;
            // A last line without a line end.
            line = std::string_view(buffer_.data() + begin_, available);
            cut_ = false;
            consumed_ += available;
            begin_ = end_;
            scanned_ = 0;
            return true;
        }
    }
}

std::string_view LineReader::remainder() {
    if (skipping_) {
        skipping_ = false;
        if (!skipToLineEnd()) return {};
    }
    return std::string_view(buffer_.data() + begin_, end_ - begin_);
}

}  // namespace ornapcl

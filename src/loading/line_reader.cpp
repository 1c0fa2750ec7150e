#include "line_reader.h"

#include <cstring>

namespace ornapcl {

LineReader::LineReader(platform::InputFile& file, std::size_t blockSize) : file_(file), buffer_(blockSize) {}

bool LineReader::refill() {
    if (eof_) return false;
    // Move the partial line to the front; grow only when it fills the whole
    // buffer, so memory follows the longest line, not the file.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const std::size_t got = file_.read(buffer_.data() + end_, buffer_.size() - end_);
    if (got == 0) {
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool LineReader::nextAfterRefill(std::string_view& line) {
    for (;;) {
        if (!refill()) {
            if (end_ == begin_) return false;
            // A last line without a line end.
            line = std::string_view(buffer_.data() + begin_, end_ - begin_);
            consumed_ += end_ - begin_;
            begin_ = end_;
            scanned_ = 0;
            return true;
        }
        if (takeBufferedLine(line)) return true;
    }
}

}  // namespace ornapcl

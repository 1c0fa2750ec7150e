// Lines of a file, read in large blocks and handed out in place.
#ifndef ORNAPCL_LINE_READER_H
#define ORNAPCL_LINE_READER_H

#include <cstddef>
#include <cstdint>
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
    bool next(std::string_view& line);

    // Bytes of the file consumed by the lines returned so far, line ends included.
    std::uint64_t consumed() const { return consumed_; }

private:
    bool refill();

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

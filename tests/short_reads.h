// A byte source that hands out its bytes a few at a time, as a pipe or a slow
// disk may: readers see lines and records cut at every place.
#ifndef ORNA_TESTS_SHORT_READS_H
#define ORNA_TESTS_SHORT_READS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/byte_source.h"

namespace orna::test {

class ShortReads final : public ornapcl::platform::ByteSource {
public:
    ShortReads(std::string_view bytes, std::size_t piece) : all_(bytes), piece_(std::max<std::size_t>(piece, 1)) {}
    std::size_t read(char* buffer, std::size_t capacity) override {
        return all_.read(buffer, std::min(capacity, piece_));
    }
    std::uint64_t size() const override { return all_.size(); }
    std::uint64_t storedBytes() const override { return all_.storedBytes(); }

private:
    ornapcl::platform::MemorySource all_;
    std::size_t piece_;
};

}  // namespace orna::test

#endif

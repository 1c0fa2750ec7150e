// Where a reader's bytes come from: an open file, or bytes already in memory
// (tests and fuzz targets), read front to back in blocks, or by offset.
#ifndef ORNAPCL_PLATFORM_BYTE_SOURCE_H
#define ORNAPCL_PLATFORM_BYTE_SOURCE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ornapcl::platform {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `capacity` next bytes; 0 at the end (or on an error).
    virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
    // The size when the source was opened; it may change while it is read.
    virtual std::uint64_t size() const = 0;
    // Bytes of that size really stored: below size() for a sparse file. Memory
    // sized from anything but the bytes read is capped by this.
    virtual std::uint64_t storedBytes() const = 0;
    // Whether readAt serves: bytes read by offset, from several threads at once.
    virtual bool readsAt() const { return false; }
    // Up to `capacity` bytes from `offset`, without moving the position read()
    // reads from; fewer only at the end (or on an error). Safe to call from
    // several threads at once, where readsAt().
    virtual std::size_t readAt(std::uint64_t /*offset*/, char* /*buffer*/, std::size_t /*capacity*/) const { return 0; }
};

// Bytes owned by the caller, who keeps them alive while they are read.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t read(char* buffer, std::size_t capacity) override {
        const std::size_t n = std::min(capacity, bytes_.size() - at_);
        if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    std::uint64_t size() const override { return bytes_.size(); }
    std::uint64_t storedBytes() const override { return bytes_.size(); }
    bool readsAt() const override { return true; }
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const override {
        if (offset >= bytes_.size()) return 0;
        const std::size_t n = std::min<std::uint64_t>(capacity, bytes_.size() - offset);
        if (n > 0) std::memcpy(buffer, bytes_.data() + offset, n);
        return n;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace ornapcl::platform

#endif

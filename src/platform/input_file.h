// A file opened for reading by its 8-bit path, shared with other readers.
//
// Only regular files open: a directory, FIFO, socket or device counts as a
// file that cannot be opened, so that no read ever blocks on one. The check
// is made on the open descriptor, and every read goes through that same
// descriptor: renaming something else over the path afterwards changes
// nothing for this reader.
//
// When the process has no descriptor left, the open waits for one of the
// library's own to close (platform/descriptor_wait.h).
#ifndef ORNAPCL_PLATFORM_INPUT_FILE_H
#define ORNAPCL_PLATFORM_INPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byte_source.h"

namespace ornapcl::platform {

class InputFile final : public ByteSource {
public:
    // How long the file stays open: `briefly`, for one read, or `throughout`
    // a longer task (an opening's test stream), which other opens that wait
    // for a descriptor do not count on.
    enum class Holding { briefly, throughout };

    // A null path is a file that does not open.
    explicit InputFile(const char* path, Holding holding = Holding::briefly);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Why it did not open: the errno of the open, or EINVAL for a null path
    // and ENODEV for a file that is not a regular file; 0 when open.
    int error() const { return error_; }
    // Size when opened; 0 when not open.
    std::uint64_t size() const override { return size_; }
    // The allocated blocks when opened, at most the size: a sparse file's holes are not data.
    std::uint64_t storedBytes() const override { return stored_; }
    // Reads up to `capacity` bytes; returns 0 at the end of the file or on an error.
    std::size_t read(char* buffer, std::size_t capacity) override;
    // Back to the first byte, for a second pass over the same open file; false
    // when not open or the seek failed.
    bool rewind();
    bool readsAt() const override { return fd_ >= 0; }
    // Up to `capacity` bytes from `offset`, without moving the position read()
    // reads from, so that several threads may read parts of the file at once;
    // fewer only at the end of the file (or on an error).
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const override;

private:
    int fd_ = -1;
    int error_ = 0;
    bool counted_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t stored_ = 0;
};

// Why `path` did not open as an InputFile whose error() is `openError`, for a
// message: the system's words ("No such file or directory"), or "not a
// regular file".
std::string unreadableReason(const char* path, int openError);

}  // namespace ornapcl::platform

#endif

/*
 * Opens a regular file and serves it in sequence through read() or at given offsets through
 * readAt(), all on the one descriptor the constructor obtained. A failed open leaves its reason in
 * error_ and fd_ at -1, after which both ways of reading give 0 bytes. Each descriptor obtained is
 * reported once through heldDescriptorClosed(), at a point that depends on how long it is held.
 */
#include "platform/input_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/descriptor_wait.h"

namespace ornapcl::platform {

InputFile::InputFile(const char* path, Holding holding) {
    if (!path) {
        error_ = EINVAL;
        return;
    }
    // O_NONBLOCK keeps open() itself from waiting for the writer of a FIFO.
    const int fd = openWaitingForDescriptor([path] { return ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    if (fd < 0) {
        error_ = errno;
        return;
    }
    struct stat info {};
    const bool stated = ::fstat(fd, &info) == 0;
    if (!stated || !S_ISREG(info.st_mode)) {
        // errno is taken before close(), which may overwrite it.
        error_ = stated ? ENODEV : errno;
        ::close(fd);
        heldDescriptorClosed();
        return;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    counted_ = holding == Holding::briefly;
    if (!counted_) heldDescriptorClosed();  // no open waiting for a descriptor counts on this one
    size_ = static_cast<std::uint64_t>(info.st_size);
    // st_blocks counts units of 512 bytes. With 8 blocks, 4096 bytes are allocated: a 100-byte
    // file then counts as 100, a sparse one of 1,000,000 bytes as 4096.
    const auto allocated = static_cast<std::uint64_t>(info.st_blocks) * 512u;
    stored_ = allocated < size_ ? allocated : size_;
}

InputFile::~InputFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    // One held throughout was already reported in the constructor, so only a brief one is reported
    // here.
    if (counted_) heldDescriptorClosed();
}

std::size_t InputFile::read(char* buffer, std::size_t capacity) {
    if (fd_ < 0) return 0;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, capacity);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return 0;
    }
}

std::size_t InputFile::readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const {
    std::size_t done = 0;
    while (fd_ >= 0 && done < capacity) {
        const ssize_t got = ::pread(fd_, buffer + done, capacity - done, static_cast<off_t>(offset + done));
        if (got == 0 || (got < 0 && errno != EINTR)) break;
        if (got > 0) done += static_cast<std::size_t>(got);
    }
    return done;
}

bool InputFile::rewind() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }

std::string unreadableReason(const char* path, int openError) {
    // Running out of descriptors says nothing about the file, and the checks below, made afresh on
    // the path, would not show it.
    if (openError == EMFILE || openError == ENFILE) return std::strerror(openError);
    struct stat info {};
    if (!path || ::stat(path, &info) != 0) return std::strerror(path ? errno : EINVAL);
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (::access(path, R_OK) != 0) return std::strerror(errno);
    return "it could not be opened";
}

}  // namespace ornapcl::platform

/*
 * Opens a path, sorts what it got into a kind and, for a regular file, reads its leading bytes
 * into a string. The kind and size come from the open descriptor, so they describe the very file
 * that is read.
 */
#include "platform/file_head.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ornapcl::platform {
namespace {

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::directory;
    if (S_ISFIFO(mode)) return FileKind::fifo;
    if (S_ISSOCK(mode)) return FileKind::socket;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::device;
    return FileKind::other;
}

}  // namespace

FileHead readFileHead(const char* path, std::size_t limit) {
    FileHead head;
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; fstat
    // then refuses anything but a regular file.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        head.error = errno;
        return head;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) head.error = errno;
    else head.kind = kindOf(info.st_mode);
    if (head.error == 0 && head.kind == FileKind::regular) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        head.size = static_cast<std::uint64_t>(info.st_size);
        head.bytes.resize(limit);
        std::size_t got = 0;
        // One read may give less than asked, so the loop goes on to the limit, the end of the file
        // or an error: with a limit of 8 and reads of 5 and 3, got goes 0, 5, 8.
        while (got < limit) {
            const ssize_t n = ::read(fd, &head.bytes[got], limit - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) head.error = errno;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // Drops the unfilled rest; bytes that arrived before a failed read stay beside the error.
        head.bytes.resize(got);
    }
    ::close(fd);
    return head;
}

}  // namespace ornapcl::platform

// The first bytes of a file, for the checks a client makes before it hands
// the file to the library. Reading them never waits on a FIFO or a device:
// only a regular file is read.
#ifndef ORNAPCL_PLATFORM_FILE_HEAD_H
#define ORNAPCL_PLATFORM_FILE_HEAD_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace ornapcl::platform {

enum class FileKind { regular, directory, fifo, socket, device, other };

struct FileHead {
    int error = 0;                      // errno of the open, the stat or the read; 0 when read
    FileKind kind = FileKind::regular;  // when opened
    std::string bytes;                  // at most the limit asked for; only a regular file's
    std::uint64_t size = 0;             // what its metadata says, which a read need not give
};

FileHead readFileHead(const char* path, std::size_t limit);

}  // namespace ornapcl::platform

#endif

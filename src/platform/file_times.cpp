/*
 * Asks stat for a path's modification time and hands it on with its nanosecond part, or nothing on
 * failure.
 */
#include "platform/file_times.h"

#include <sys/stat.h>

namespace ornapcl::platform {

std::optional<FileTime> modificationTime(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0) return std::nullopt;
    return FileTime{static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace ornapcl::platform

// When a file's data last changed, as the file system records it.
#ifndef ORNAPCL_PLATFORM_FILE_TIMES_H
#define ORNAPCL_PLATFORM_FILE_TIMES_H

#include <cstdint>
#include <optional>

namespace ornapcl::platform {

struct FileTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;  // 0 to 999,999,999
    bool operator<(const FileTime& o) const {
        return seconds != o.seconds ? seconds < o.seconds : nanoseconds < o.nanoseconds;
    }
};

// The modification time of what `path` names, links followed; none when
// nothing can be reached there.
std::optional<FileTime> modificationTime(const char* path);

}  // namespace ornapcl::platform

#endif

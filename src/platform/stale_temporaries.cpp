#include "platform/stale_temporaries.h"

#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/temporary_names.h"

namespace ornapcl::platform {
namespace {

constexpr std::time_t kLookAgainAfterSeconds = 60 * 60;

// A directory by its device, inode and birth: a directory made anew where
// one was removed may have its inode, never its birth.
struct LookedThrough {
    dev_t device = 0;
    ino_t inode = 0;
    struct statx_timestamp born {};
    std::time_t when = 0;
    bool used = false;
};

bool same(const LookedThrough& l, const struct statx& d) {
    return l.device == makedev(d.stx_dev_major, d.stx_dev_minor) && l.inode == d.stx_ino &&
           l.born.tv_sec == d.stx_btime.tv_sec && l.born.tv_nsec == d.stx_btime.tv_nsec;
}

// Whether the directory is due for a look now; if so, it counts as looked
// through. A fixed table, the oldest entry giving way: no allocation, so
// that writing an output costs no memory that outlives it.
bool dueForALook(const struct statx& directory, std::time_t now) {
    static std::mutex mutex;
    static LookedThrough looked[64];
    const std::lock_guard<std::mutex> lock(mutex);
    LookedThrough* oldest = &looked[0];
    for (LookedThrough& l : looked) {
        if (l.used && same(l, directory)) {
            if (now >= l.when && now - l.when < kLookAgainAfterSeconds) return false;
            l.when = now;
            return true;
        }
        if (!l.used || (oldest->used && l.when < oldest->when)) oldest = &l;
    }
    *oldest = {makedev(directory.stx_dev_major, directory.stx_dev_minor), directory.stx_ino, directory.stx_btime, now,
               true};
    return true;
}

}  // namespace

bool isStaleTemporary(std::time_t modified, std::time_t now) {
    return modified <= now && now - modified >= kStaleAfterSeconds;
}

void removeStaleTemporaries(int directoryFd) {
    const std::time_t now = std::time(nullptr);
    struct statx directory {};
    if (::statx(directoryFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &directory) != 0) return;
    // A filesystem that keeps no birth time: device and inode alone.
    if ((directory.stx_mask & STATX_BTIME) == 0) directory.stx_btime = {};
    if (!dueForALook(directory, now)) return;
    const int listed = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;  // no read permission: the temporaries stay
    DIR* const entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (!isTemporaryName(entry->d_name)) continue;
        struct stat info {};
        if (::fstatat(listed, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        if (isStaleTemporary(info.st_mtime, now)) ::unlinkat(listed, entry->d_name, 0);
    }
    ::closedir(entries);
}

}  // namespace ornapcl::platform

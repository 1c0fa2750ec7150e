#include "platform/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace ornapcl::platform {

bool listFiles(const std::string& directory, std::vector<std::string>& names) {
    names.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) return false;
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        // stat follows links: a link to a directory is a directory; a dangling link is a file.
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode)) continue;
        names.emplace_back(entry->d_name);
    }
    return true;
}

}  // namespace ornapcl::platform

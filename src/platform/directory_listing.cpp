#include "platform/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/descriptor_wait.h"

namespace ornapcl::platform {
namespace {

// The listing's descriptor is counted as held until closedir.
int closeCounted(DIR* dir) {
    const int result = ::closedir(dir);
    heldDescriptorClosed();
    return result;
}

}  // namespace

bool listFiles(const std::string& directory, std::vector<std::string>& names, int* error) {
    names.clear();
    const int fd = openWaitingForDescriptor(
        [&directory] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    DIR* const opened = ::fdopendir(fd);
    if (!opened) {
        if (error) *error = errno;
        ::close(fd);
        heldDescriptorClosed();
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, closeCounted);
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

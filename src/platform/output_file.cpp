#include "platform/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace ornapcl::platform {
namespace {

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Names of the form ".orna-tmp-<pid>-<n>-<time>": hidden, and holding no
// ".PLY" or ".PTX", so that a capture set opened meanwhile ignores them.
std::string temporaryName(const std::string& directory) {
    static std::atomic<unsigned> counter{0};
    char name[96];
    std::snprintf(name, sizeof name, "/.orna-tmp-%ld-%u-%lld", static_cast<long>(::getpid()), counter++,
                  static_cast<long long>(std::time(nullptr)));
    return directory + name;
}

}  // namespace

ReplacingOutputFile::ReplacingOutputFile(std::string destination) : destination_(std::move(destination)) {
    const std::string directory = directoryOf(destination_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temporaryName(directory);
        // O_EXCL: never opens an existing file or follows a link; 0666 lets the umask decide, as fopen does.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST) return;
    }
}

ReplacingOutputFile::~ReplacingOutputFile() { discard(); }

bool ReplacingOutputFile::write(const char* data, std::size_t size) {
    if (fd_ < 0 || failed_) return false;
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ReplacingOutputFile::commit() {
    if (fd_ < 0 || failed_) {
        discard();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    return true;
}

void ReplacingOutputFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace ornapcl::platform

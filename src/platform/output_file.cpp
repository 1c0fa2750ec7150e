#include "platform/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/partial_outputs.h"

namespace ornapcl::platform {
namespace {

std::atomic<bool> unnamedAllowed{true};

// ".orna-tmp-" and eight letters or digits: hidden, holding no ".PLY" or
// ".PTX" (a capture set opened meanwhile ignores it), and short, so that the
// name fits wherever the destination's name does. Written in place: once a
// name exists on disk, nothing may throw before it is recorded.
constexpr char kPrefix[] = ".orna-tmp-";
constexpr std::size_t kNameLength = sizeof kPrefix - 1 + 8;
static_assert(kNameLength < kPartialNameCapacity, "the table of partial outputs must hold the name");

void temporaryName(char (&name)[kPartialNameCapacity]) {
    static std::atomic<std::uint64_t> counter{0};
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t v = (static_cast<std::uint64_t>(::getpid()) << 32) ^ (counter++ * 0x9E3779B97F4A7C15ull) ^
                      static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20);
    // splitmix64's finaliser: names of one process and one instant still differ in every letter.
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    v ^= v >> 31;
    std::memcpy(name, kPrefix, sizeof kPrefix - 1);
    for (std::size_t i = sizeof kPrefix - 1; i < kNameLength; ++i, v /= 36)
        name[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
    name[kNameLength] = '\0';
}

constexpr int kNameAttempts = 100;

}  // namespace

void setUnnamedTemporaries(bool allowed) { unnamedAllowed.store(allowed); }

ReplacingOutputFile::ReplacingOutputFile(std::string destination) : destination_(std::move(destination)) {
    const std::size_t slash = destination_.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : destination_.substr(0, slash);
    name_ = slash == std::string::npos ? destination_ : destination_.substr(slash + 1);
    if (name_.empty()) {
        fail(EISDIR);
        return;
    }
    // Every later step works on names inside this descriptor, so a destination
    // near PATH_MAX works as long as its own path does.
    directory_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    directorySyncs_ = directory_ >= 0;
    if (directory_ < 0 && errno == EACCES) directory_ = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0) {
        fail(errno);
        return;
    }
    if (partialOutputsDiscarded()) {
        fail(ECANCELED);
        return;
    }
    if (unnamedAllowed.load() && openUnnamed()) return;
    openNamed();
}

ReplacingOutputFile::~ReplacingOutputFile() {
    discard();
    if (directory_ >= 0) ::close(directory_);
}

bool ReplacingOutputFile::openUnnamed() {
    // 0666 lets the umask decide, as fopen does.
    const int fd = ::openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // Naming it later goes through /proc; without /proc the file could not be named.
    char proc[48];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    struct stat info {};
    if (::lstat(proc, &info) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    unnamed_ = true;
    return true;
}

bool ReplacingOutputFile::openNamed() {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char candidate[kPartialNameCapacity];
        temporaryName(candidate);
        const int slot = claimPartialOutput(directory_, candidate);
        if (slot < 0) return fail(partialOutputsDiscarded() ? ECANCELED : ENFILE);
        // O_EXCL: never opens an existing file or follows a link.
        const int fd = ::openat(directory_, candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            releasePartialOutput(slot);
            if (error == EEXIST) continue;
            return fail(error);
        }
        fd_ = fd;
        std::memcpy(temporary_, candidate, sizeof candidate);
        slot_ = slot;
        if (!armPartialOutput(slot)) {
            discard();
            return fail(ECANCELED);
        }
        return true;
    }
    return fail(EEXIST);
}

bool ReplacingOutputFile::fail(int error) {
    if (!failed_) error_ = error;
    failed_ = true;
    return false;
}

bool ReplacingOutputFile::write(const char* data, std::size_t size) {
    if (fd_ < 0 || failed_) return false;
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        written_ += static_cast<std::uint64_t>(written);
    }
    // Start the disk writes of each stretch as it fills, without waiting for
    // them: the flush before the rename then finds little left to do, and a
    // large output costs the time of the slower of converting and writing,
    // not of both one after the other.
    if (written_ - writeBehind_ >= kWriteBehindStretch) {
        (void)::sync_file_range(fd_, static_cast<off_t>(writeBehind_), static_cast<off_t>(written_ - writeBehind_),
                                SYNC_FILE_RANGE_WRITE);
        writeBehind_ = written_;
    }
    return true;
}

void ReplacingOutputFile::keepOwnerAndMode() {
    struct stat old {};
    if (::fstatat(directory_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) return;
    // Owner first: a change of owner may clear the set-id bits the mode restores.
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    (void)::fchmod(fd_, old.st_mode & 07777);
}

bool ReplacingOutputFile::giveName() {
    char proc[48];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char candidate[kPartialNameCapacity];
        temporaryName(candidate);
        const int slot = claimPartialOutput(directory_, candidate);
        if (slot < 0) return fail(partialOutputsDiscarded() ? ECANCELED : ENFILE);
        int linked = ::linkat(AT_FDCWD, proc, directory_, candidate, AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) linked = ::linkat(fd_, "", directory_, candidate, AT_EMPTY_PATH);
        if (linked != 0) {
            const int error = errno;
            releasePartialOutput(slot);
            if (error == EEXIST) continue;
            return fail(error);
        }
        std::memcpy(temporary_, candidate, sizeof candidate);
        slot_ = slot;
        if (!armPartialOutput(slot)) return fail(ECANCELED);
        return true;
    }
    return fail(EEXIST);
}

bool ReplacingOutputFile::commit() {
    if (fd_ < 0 || failed_) {
        discard();
        return false;
    }
    keepOwnerAndMode();
    while (::fsync(fd_) != 0) {
        if (errno != EINTR) {
            fail(errno);
            discard();
            return false;
        }
    }
    if (unnamed_ && !giveName()) {
        discard();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        fail(errno);
        discard();
        return false;
    }
    if (partialOutputsDiscarded()) {
        fail(ECANCELED);
        discard();
        return false;
    }
    if (::renameat(directory_, temporary_, directory_, name_.c_str()) != 0) {
        fail(errno);
        discard();
        return false;
    }
    temporary_[0] = '\0';
    releasePartialOutput(slot_);
    slot_ = -1;
    // The rename itself reaches the disk with the directory; a filesystem that
    // cannot flush a directory has already made the rename as durable as it can.
    if (directorySyncs_) (void)::fsync(directory_);
    return true;
}

void ReplacingOutputFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (temporary_[0] != '\0') {
        ::unlinkat(directory_, temporary_, 0);
        temporary_[0] = '\0';
    }
    if (slot_ >= 0) {
        releasePartialOutput(slot_);
        slot_ = -1;
    }
}

}  // namespace ornapcl::platform

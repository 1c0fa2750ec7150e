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

#include "platform/descriptor_wait.h"
#include "platform/file_attributes.h"
#include "platform/partial_outputs.h"
#include "platform/stale_temporaries.h"
#include "platform/temporary_names.h"

namespace ornapcl::platform {
namespace {

std::atomic<bool> unnamedAllowed{true};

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
    directory_ = openCountedDescriptor([&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    directorySyncs_ = directory_ >= 0;
    if (directory_ < 0 && errno == EACCES)
        directory_ = openCountedDescriptor([&] { return ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (directory_ < 0) {
        fail(errno);
        return;
    }
    if (partialOutputsDiscarded()) {
        fail(ECANCELED);
        return;
    }
    removeStaleTemporaries(directory_);
    if (unnamedAllowed.load() && openUnnamed()) return;
    if (openNamed()) return;
    // A directory that refuses a new file: the destination itself, where this process may write it.
    if ((error_ == EACCES || error_ == EPERM) && openInPlace()) {
        failed_ = false;
        error_ = 0;
    }
}

ReplacingOutputFile::~ReplacingOutputFile() {
    discard();
    if (directory_ < 0) return;
    ::close(directory_);
    heldDescriptorClosed();
}

bool ReplacingOutputFile::openUnnamed() {
    // 0666 lets the umask decide, as fopen does.
    const int fd =
        openCountedDescriptor([&] { return ::openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
    if (fd < 0) return false;
    fd_ = fd;
    // Naming it later goes through /proc; without /proc the file could not be named.
    char proc[48];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    struct stat info {};
    if (::lstat(proc, &info) != 0) {
        discard();
        return false;
    }
    unnamed_ = true;
    return true;
}

bool ReplacingOutputFile::openNamed() {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char candidate[kPartialNameCapacity];
        temporaryName(candidate);
        const int slot = claimPartialOutput(directory_, candidate);
        if (slot < 0) return fail(partialOutputsDiscarded() ? ECANCELED : ENOMEM);
        // O_EXCL: never opens an existing file or follows a link.
        const int fd = openCountedDescriptor(
            [&] { return ::openat(directory_, candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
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

bool ReplacingOutputFile::openInPlace() {
    struct stat before {};
    if (::fstatat(directory_, name_.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode))
        return false;
    // Not truncated: until the new text is complete, the file keeps as much of the old as it can.
    // O_NOFOLLOW and O_NONBLOCK: a link or FIFO swapped in meanwhile is not opened or waited on.
    const int fd = openCountedDescriptor(
        [&] { return ::openat(directory_, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) return false;
    fd_ = fd;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
        discard();
        return false;
    }
    inPlace_ = true;
    return true;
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

void ReplacingOutputFile::keepOwnerModeAndAttributes() {
    struct stat old {};
    if (::fstatat(directory_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) return;
    // Owner first: a change of owner may clear the set-id bits the mode restores.
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    (void)::fchmod(fd_, old.st_mode & 07777);
    // Then the ACL, which sets the group bits back from the mask the mode held.
    copyKeptAttributes(directory_, name_.c_str(), fd_);
}

bool ReplacingOutputFile::giveName() {
    char proc[48];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char candidate[kPartialNameCapacity];
        temporaryName(candidate);
        const int slot = claimPartialOutput(directory_, candidate);
        if (slot < 0) return fail(partialOutputsDiscarded() ? ECANCELED : ENOMEM);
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

bool ReplacingOutputFile::commitInPlace() {
    if (partialOutputsDiscarded()) fail(ECANCELED);
    else if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0) fail(errno);
    else
        while (::fsync(fd_) != 0)
            if (errno != EINTR) {
                fail(errno);
                break;
            }
    const int fd = fd_;
    fd_ = -1;
    const bool closed = ::close(fd) == 0 || errno == EINTR;
    const int closeError = errno;
    heldDescriptorClosed();
    if (!closed) fail(closeError);
    return !failed_;
}

bool ReplacingOutputFile::commit() {
    if (fd_ < 0 || failed_) {
        discard();
        return false;
    }
    if (inPlace_) return commitInPlace();
    keepOwnerModeAndAttributes();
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
    const bool closed = ::close(fd) == 0 || errno == EINTR;
    const int closeError = errno;
    heldDescriptorClosed();
    if (!closed) {
        fail(closeError);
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
        heldDescriptorClosed();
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

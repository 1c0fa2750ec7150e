// A file written in full beside its destination and put in its place only
// once complete, by one rename: readers never see a partial file, a failure
// leaves the earlier file as it was, and a symbolic link at the destination is
// replaced, never followed.
//
// Where the filesystem allows, the file has no name while it is written
// (O_TMPFILE), so a process killed meanwhile leaves nothing behind; it gets a
// short hidden name just before the rename. Elsewhere it is written under that
// hidden name from the start, and a signal handler can remove it through
// discardPartialOutputs (platform/partial_outputs.h).
//
// A replaced regular file keeps its mode, its access ACL and user.* extended
// attributes, and its owner and group where this process may set them. The
// file is flushed to disk before the rename and the directory after it.
//
// Where the directory refuses a new file but the destination is a regular
// file this process may write (a shared folder where only the file was made
// writable), the destination itself is rewritten instead: written in full
// from its start, then cut to the new size. Readers meanwhile, and a failure
// or kill in the middle, see it part-written; rewritesInPlace() says so.
//
// Hidden temporaries of ours that a killed process left beside the
// destination a day or more ago are removed (platform/stale_temporaries.h).
#ifndef ORNAPCL_PLATFORM_OUTPUT_FILE_H
#define ORNAPCL_PLATFORM_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/partial_outputs.h"

namespace ornapcl::platform {

class ReplacingOutputFile {
public:
    explicit ReplacingOutputFile(std::string destination);
    // Without commit(), whatever was written is dropped and the destination
    // kept (rewritten in place, the destination holds what was written).
    ~ReplacingOutputFile();
    ReplacingOutputFile(const ReplacingOutputFile&) = delete;
    ReplacingOutputFile& operator=(const ReplacingOutputFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // False once any write has failed (a full disk, say); later writes do nothing.
    bool write(const char* data, std::size_t size);
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    // Flushes the file, moves it to the destination and flushes the directory;
    // false when that failed, and then the destination is untouched. In place:
    // cuts the destination to what was written and flushes it.
    bool commit();
    // The errno of the first failure (opening, writing or committing); 0 if none.
    int error() const { return error_; }
    // The destination itself is written, not a file renamed over it.
    bool rewritesInPlace() const { return inPlace_; }
    std::uint64_t bytesWritten() const { return written_; }

private:
    bool openUnnamed();
    bool openNamed();
    bool openInPlace();
    bool fail(int error);
    bool giveName();
    void keepOwnerModeAndAttributes();
    bool commitInPlace();
    void discard();

    std::string destination_;
    std::string name_;                           // the destination's last component
    char temporary_[kPartialNameCapacity] = {};  // the hidden name, while it exists
    int directory_ = -1;
    bool directorySyncs_ = false;  // opened for reading, so fsync works on it
    int fd_ = -1;
    bool unnamed_ = false;
    bool inPlace_ = false;
    int slot_ = -1;  // in the table of partial outputs, while temporary_ may exist
    static constexpr std::uint64_t kWriteBehindStretch = 8u << 20;
    std::uint64_t written_ = 0;      // bytes written so far
    std::uint64_t writeBehind_ = 0;  // bytes whose disk writes have been started
    bool failed_ = false;
    int error_ = 0;
};

// Process-wide: false makes new files take the hidden name from the start, as
// on a filesystem without O_TMPFILE (for tests of that path). True by default.
void setUnnamedTemporaries(bool allowed);

}  // namespace ornapcl::platform

#endif

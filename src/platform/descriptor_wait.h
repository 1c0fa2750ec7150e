// Opening a file when the process has no descriptor left (EMFILE, or ENFILE
// for the whole system): the open waits for one of this library's own
// descriptors to close and tries again, for as long as one that will close
// is open, so that layers read on several threads under a low descriptor
// limit take turns instead of coming back empty.
//
// Only an open that holds no other descriptor of ours may wait (a reader's
// one file, a directory listing): a writer that already holds its input
// opens without waiting, so that no two holders ever wait for each other.
#ifndef ORNAPCL_PLATFORM_DESCRIPTOR_WAIT_H
#define ORNAPCL_PLATFORM_DESCRIPTOR_WAIT_H

#include <cerrno>

namespace ornapcl::platform {

namespace detail {
// An open about to be tried, counted among the held descriptors from before
// it starts: another open that fails meanwhile must not think none is held.
unsigned long long beginCountedOpen();
// The open failed: it holds nothing. Whether to try again, after waiting
// for a close when none came since `closesBefore`.
bool failedCountedOpen(int error, unsigned long long closesBefore, bool mayWait, int& waitedWithoutClose);
}  // namespace detail

// Calls `open` (a descriptor, or -1 and errno) until it gives a descriptor or
// fails for a reason other than a want of descriptors, or none of ours is
// left to close; errno is the open's own on failure. The descriptor is
// counted as held until heldDescriptorClosed.
template <typename Open>
int openWaitingForDescriptor(Open open, bool mayWait = true) {
    int waited = 0;
    for (;;) {
        const unsigned long long closes = detail::beginCountedOpen();
        const int fd = open();
        if (fd >= 0) return fd;
        const int error = errno;
        if (!detail::failedCountedOpen(error, closes, mayWait, waited)) {
            errno = error;
            return -1;
        }
    }
}

// The same open without waiting, for a writer that holds other descriptors.
template <typename Open>
int openCountedDescriptor(Open open) {
    return openWaitingForDescriptor(open, false);
}

// A counted descriptor was closed, or is no longer counted on to close soon
// (one held open for a whole task).
void heldDescriptorClosed();

}  // namespace ornapcl::platform

#endif

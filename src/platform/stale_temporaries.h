// Hidden temporaries of ours that nothing removed (a process killed by
// SIGKILL, a crash, a power cut while one was named): when an output is
// written, those beside it that nobody has written to for a day go.
//
// Every write of ours sets a temporary's modification time, and a named one
// exists only while its output is written, so one untouched for a day is
// abandoned. Each directory is looked through at most once an hour in a
// process, so that a batch of outputs in one directory lists it once.
#ifndef ORNAPCL_PLATFORM_STALE_TEMPORARIES_H
#define ORNAPCL_PLATFORM_STALE_TEMPORARIES_H

#include <ctime>

namespace ornapcl::platform {

constexpr std::time_t kStaleAfterSeconds = 24 * 60 * 60;

// Whether a temporary last written at `modified` is abandoned at `now`.
bool isStaleTemporary(std::time_t modified, std::time_t now);

// Removes the stale temporaries of the directory `directoryFd` (opened for
// reading, or O_PATH: then it is listed through a new descriptor), unless it
// was looked through within the hour. Errors are ignored: this only tidies.
void removeStaleTemporaries(int directoryFd);

}  // namespace ornapcl::platform

#endif

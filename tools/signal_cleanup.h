// Signals during a conversion or a picture: the temporary files being written
// are removed, then the tool dies of the signal as it would have.
#ifndef ORNA_TOOL_SIGNAL_CLEANUP_H
#define ORNA_TOOL_SIGNAL_CLEANUP_H

namespace orna::tool {

// What SIGPIPE does once the cleanup has run: it `ends` the tool like any other
// signal, or (for convert) it `stops` it: no output under way is completed,
// the writes that follow fail with EPIPE, and the command ends with a summary.
enum class BrokenPipe { ends, stops };

// Every signal whose default action ends the process. Signals the tool was
// started with ignored (nohup's SIGHUP, say), or that a runtime handles
// already (a sanitizer's SIGSEGV), stay as they are.
void installSignalCleanup(BrokenPipe brokenPipe);

// SIGPIPE has arrived, with BrokenPipe::stops.
bool brokenPipeSignalled();

}  // namespace orna::tool

#endif

// SIGINT, SIGTERM and SIGHUP during a conversion: the temporary files being
// written are removed, then the tool dies of the signal as it would have.
#ifndef ORNA_TOOL_SIGNAL_CLEANUP_H
#define ORNA_TOOL_SIGNAL_CLEANUP_H

namespace orna_tool {

// Signals the tool was started with ignored (nohup's SIGHUP, say) stay ignored.
void installSignalCleanup();

}  // namespace orna_tool

#endif

// The temporary names that output files of this process hold at this moment,
// in a table that a signal handler may walk: a host whose handler of any
// signal that ends the process calls discardPartialOutputs leaves no partial
// file behind. The table grows with the outputs: it holds as many as the
// process has descriptors for.
//
// Each copy of this code has a table of its own: a program that links the
// static library and also loads the shared library discards both (its own
// function and PointCloudWrapper::discardPartialOutputs).
#ifndef ORNAPCL_PLATFORM_PARTIAL_OUTPUTS_H
#define ORNAPCL_PLATFORM_PARTIAL_OUTPUTS_H

#include <cstddef>

namespace ornapcl::platform {

// Longest name a slot holds, NUL included.
constexpr std::size_t kPartialNameCapacity = 32;

// Claims a slot for `name` inside the directory `directoryFd` before the name
// is created. -1 when no memory is left for another slot, the name is too
// long, or the outputs have been discarded: then the name must not be created.
int claimPartialOutput(int directoryFd, const char* name);
// The name now exists. False when a discard came first: the caller removes
// the name itself and gives up.
bool armPartialOutput(int slot);
// The name is gone (renamed or removed by its owner). Waits for a discard
// that is removing it at this moment. The directory stays open until then.
void releasePartialOutput(int slot);

// Removes every name of the table and refuses new ones from then on, so that
// no output of this process is completed afterwards. Async-signal-safe:
// atomics, unlinkat and nanosleep only.
void discardPartialOutputs();
// Whether discardPartialOutputs has run.
bool partialOutputsDiscarded();

}  // namespace ornapcl::platform

#endif

// The hidden names an output file of ours has while it is written:
// ".orna-tmp-" and eight letters or digits. Hidden, holding no ".PLY" or
// ".PTX" (a capture set opened meanwhile ignores it), and short, so that the
// name fits wherever the destination's name does.
#ifndef ORNAPCL_PLATFORM_TEMPORARY_NAMES_H
#define ORNAPCL_PLATFORM_TEMPORARY_NAMES_H

#include <string_view>

#include "platform/partial_outputs.h"

namespace ornapcl::platform {

// A fresh name, written in place: once a name exists on disk, nothing may
// throw before it is recorded.
void temporaryName(char (&name)[kPartialNameCapacity]);

// Whether `name` is one that temporaryName gives.
bool isTemporaryName(std::string_view name);

}  // namespace ornapcl::platform

#endif

// `orna convert`: many PTX scans, files or directories of them, converted in
// parallel, each with its own progress and outcome, and a summary.
#ifndef ORNA_TOOL_BATCH_CONVERT_H
#define ORNA_TOOL_BATCH_CONVERT_H

#include "command_line.h"

namespace orna::tool {

// Scans of this size or more report each tenth of their conversion.
constexpr unsigned long long kLongScanBytes = 32ull << 20;

// The exit status: kFileError when any input failed, each failure named on standard error.
int convertCommand(const CommandLine& c);

}  // namespace orna::tool

#endif

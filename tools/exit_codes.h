// The tool's exit statuses.
#ifndef ORNA_TOOL_EXIT_CODES_H
#define ORNA_TOOL_EXIT_CODES_H

namespace orna::tool {

enum Exit { kSuccess = 0, kFileError = 1, kUsageError = 2, kNoDisplay = 3 };

}  // namespace orna::tool

#endif

// The tool's own output files, written by the library's rule for its
// conversions: in full beside the destination, then renamed over it; a link
// there is replaced, a replaced file keeps its mode, and a failure leaves it as it was.
#ifndef ORNA_TOOL_REPLACING_FILE_H
#define ORNA_TOOL_REPLACING_FILE_H

#include <string>
#include <vector>

namespace orna::tool {

// "" when `bytes` are now the file at `path`, else why not (naming the path);
// on a failure the earlier file is left as it was.
std::string writeReplacing(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace orna::tool

#endif

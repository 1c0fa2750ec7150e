/*
 * Writes bytes through a replacing output file, with commit last because it is the step that puts
 * them at the path.
 */
#include "replacing_file.h"

#include <cstring>

#include "escaping.h"
#include "platform/output_file.h"

namespace orna::tool {

std::string writeReplacing(const std::string& path, const std::vector<unsigned char>& bytes) {
    ornapcl::platform::ReplacingOutputFile file(path);
    if (file.isOpen() && file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size()) && file.commit())
        return "";
    // Zero means no system reason, so none is appended.
    const int error = file.error();
    return inQuotes(path) + " cannot be written" + (error != 0 ? std::string(": ") + std::strerror(error) : "");
}

}  // namespace orna::tool

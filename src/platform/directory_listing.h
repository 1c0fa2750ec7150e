// The names of the entries of one directory that are not directories.
#ifndef ORNAPCL_PLATFORM_DIRECTORY_LISTING_H
#define ORNAPCL_PLATFORM_DIRECTORY_LISTING_H

#include <string>
#include <vector>

namespace ornapcl::platform {

// Bare names (no directory part) of the entries of `directory` that do not
// resolve to a directory, in no particular order. False when the directory
// cannot be listed. With no descriptor left, the listing waits for one of the
// library's own to close (platform/descriptor_wait.h). When it cannot be
// listed, `error` (when given) gets the errno that says why.
bool listFiles(const std::string& directory, std::vector<std::string>& names, int* error = nullptr);

}  // namespace ornapcl::platform

#endif

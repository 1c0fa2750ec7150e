#include "platform/file_attributes.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ornapcl::platform {
namespace {

constexpr std::string_view kAccessAcl = "system.posix_acl_access";
constexpr std::string_view kUserPrefix = "user.";

// The file's attributes are read by a path through /proc, which reaches the
// file inside the directory descriptor whatever its own path's length, and
// without read permission on the file (needed for a descriptor of it).
std::string pathOf(int directoryFd, const char* name) {
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "/proc/self/fd/%d/", directoryFd);
    return std::string(prefix) + name;
}

// Fills `bytes` by `get` (a size, or -1 and errno), which asked with a null
// buffer gives the size needed; false when it cannot be had.
template <typename Get>
bool readAll(Get get, std::vector<char>& bytes) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return false;
        bytes.resize(static_cast<std::size_t>(size));
        if (size == 0) return true;
        const ssize_t got = get(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;  // it grew in between: ask again
    }
    return false;
}

}  // namespace

bool isKeptAttribute(std::string_view name) {
    return name == kAccessAcl ||
           (name.size() > kUserPrefix.size() && name.substr(0, kUserPrefix.size()) == kUserPrefix);
}

void copyKeptAttributes(int directoryFd, const char* name, int toFd) {
    const std::string from = pathOf(directoryFd, name);
    std::vector<char> names;
    if (!readAll([&](char* buffer, std::size_t size) { return ::llistxattr(from.c_str(), buffer, size); }, names))
        return;  // none, or a filesystem without them
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const char* const attribute = names.data() + at;
        const std::string_view each(attribute);
        at += each.size() + 1;
        if (!isKeptAttribute(each)) continue;
        if (!readAll([&](char* buffer, std::size_t size) { return ::lgetxattr(from.c_str(), attribute, buffer, size); },
                     value))
            continue;
        (void)::fsetxattr(toFd, attribute, value.data(), value.size(), 0);
    }
}

}  // namespace ornapcl::platform

// What a replaced file keeps beyond its mode and owner: its access ACL and
// its user.* extended attributes, copied onto the file that replaces it.
// Copying the ACL after the mode also gives back the group bits: with an
// ACL, the mode's group bits are the ACL's mask, and a mode copied alone
// would widen the owning group to it.
#ifndef ORNAPCL_PLATFORM_FILE_ATTRIBUTES_H
#define ORNAPCL_PLATFORM_FILE_ATTRIBUTES_H

#include <string_view>

namespace ornapcl::platform {

// Whether an extended attribute of that name travels with a replaced file.
bool isKeptAttribute(std::string_view name);

// Copies the kept attributes of the file `name` in the directory
// `directoryFd` (not followed if a link) onto the open file `toFd`. As with
// the owner, what cannot be read or set is left out.
void copyKeptAttributes(int directoryFd, const char* name, int toFd);

}  // namespace ornapcl::platform

#endif

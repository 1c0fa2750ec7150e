// Code loaded when it is first needed: shared objects opened by path.
#ifndef ORNAPCL_PLATFORM_MODULE_LOADING_H
#define ORNAPCL_PLATFORM_MODULE_LOADING_H

#include <string>

namespace ornapcl::platform {

// The absolute path of the file that holds this code: the shared library, or
// the program it is linked into; "" when it cannot be told.
std::string ownObjectPath();

// The absolute path of the running program's file, links resolved; "" when
// it cannot be told. (A program's own code is named by how it was started,
// which may be a bare name found on PATH.)
std::string programPath();

// Where a module is that lives beside the file `ownPath` (a library, a
// program): at `relative` from that file's directory.
std::string pathBeside(const std::string& ownPath, const std::string& relative);

// Opens the shared object at `path`, for the rest of the process, and finds
// `symbol` in it; null, with why in `error` (naming the file), when either fails.
void* loadSymbol(const std::string& path, const char* symbol, std::string& error);

}  // namespace ornapcl::platform

#endif

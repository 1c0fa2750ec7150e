#include "platform/module_loading.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <memory>

namespace ornapcl::platform {

std::string ownObjectPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownObjectPath), &info) == 0 || info.dli_fname == nullptr) return "";
    // The dynamic loader names a library as it found it, which may be a
    // relative path (a relative LD_LIBRARY_PATH entry) or a link.
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(info.dli_fname, nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string programPath() {
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath("/proc/self/exe", nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string pathBeside(const std::string& ownPath, const std::string& relative) {
    const std::size_t slash = ownPath.rfind('/');
    return (slash == std::string::npos ? std::string(".") : ownPath.substr(0, slash)) + "/" + relative;
}

void* loadSymbol(const std::string& path, const char* symbol, std::string& error) {
    // Never closed: VTK's objects and their static state would not survive it.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        error = why ? why : path + ": cannot be loaded";
        return nullptr;
    }
    dlerror();
    void* found = dlsym(module, symbol);
    if (found == nullptr) {
        const char* why = dlerror();
        error = why ? why : path + ": no " + symbol;
    }
    return found;
}

}  // namespace ornapcl::platform

#include "viewer/viewer_module.h"

#include "platform/module_loading.h"

namespace ornapcl {

ViewerWindow viewerWindow(std::string& error) {
    struct Loaded {
        ViewerWindow window = nullptr;
        std::string error;
    };
    // Once per process: a module that does not load is not looked for again.
    static const Loaded loaded = [] {
        Loaded result;
        const std::string library = platform::ownObjectPath();
        if (library.empty()) {
            result.error = "the library's own file is unknown";
            return result;
        }
        const std::string path = platform::pathBeside(library, ORNA_VIEWER_MODULE);
        result.window = reinterpret_cast<ViewerWindow>(platform::loadSymbol(path, kViewerWindowEntry, result.error));
        return result;
    }();
    error = loaded.error;
    return loaded.window;
}

}  // namespace ornapcl

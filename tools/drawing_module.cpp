/*
 * Finds the drawing module beside the program, loads it, gives it the tool's output functions and
 * hands out its function table.
 */
#include "drawing_module.h"

#include "platform/module_loading.h"
#include "tool_output.h"

namespace orna::tool {
namespace {

// The fixed "%s" keeps a percent sign in a message from being read as a format.
void progressLine(const char* line) { progress("%s", line); }
void warningLine(const char* line) { warning("%s", line); }
void failureLine(const char* line) { failure("%s", line); }

}  // namespace

const DrawingModule* drawingModule(std::string& error) {
    struct Loaded {
        const DrawingModule* module = nullptr;
        std::string error;
    };
    // Once per process: a module that does not load is not looked for again.
    static const Loaded loaded = [] {
        Loaded result;
        const std::string program = ornapcl::platform::programPath();
        if (program.empty()) {
            result.error = "the tool's own file is unknown";
            return result;
        }
        const std::string path = ornapcl::platform::pathBeside(program, ORNA_DRAWING_MODULE);
        const auto entry = reinterpret_cast<decltype(&orna_tool_drawing_1)>(
            ornapcl::platform::loadSymbol(path, kDrawingEntry, result.error));
        if (entry == nullptr) return result;
        result.module = entry();
        // Static because the module keeps the address, not a copy, and uses it in later drawing.
        static const DrawingHooks hooks{&quiet, &progressLine, &warningLine, &failureLine};
        result.module->setUp(hooks);
        return result;
    }();
    // Set on each call, so later callers get the first failure's reason too.
    error = loaded.error;
    return loaded.module;
}

}  // namespace orna::tool

/*
 * Puts a window of the tool's own in place of VTK's, so that each message shown reaches the
 * caller's failure hook as a single line. routeVtkMessages stores the hooks, silences the logger
 * and installs the window, whose DisplayText then filters and joins the text.
 */
#include "vtk_messages.h"

#include <cstring>
#include <string>

#include <vtkLogger.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>

#include "escaping.h"

namespace orna::tool {
namespace {

const DrawingHooks* routed = nullptr;

// "ERROR: In FILE, line N\nCLASS (0x...): TEXT\n\n" becomes "VTK error: CLASS (0x...): TEXT".
class ToolOutputWindow : public vtkOutputWindow {
public:
    static ToolOutputWindow* New();
    vtkTypeMacro(ToolOutputWindow, vtkOutputWindow)

        void DisplayText(const char* text) override {
        const MessageTypes type = GetCurrentMessageType();
        // Warnings and debug messages stop here by type; errors and plain text go on.
        if (!routed || routed->quiet() || !text || (type != MESSAGE_TYPE_ERROR && type != MESSAGE_TYPE_TEXT)) return;
        std::string joined;
        const char* at = text;
        while (*at) {
            const char* end = std::strchr(at, '\n');
            const std::string line(at, end ? static_cast<std::size_t>(end - at) : std::strlen(at));
            // Without a final line end, this lands on the terminating zero and ends the loop.
            at = end ? end + 1 : at + line.size();
            if (line.empty() || line.rfind("ERROR: In ", 0) == 0 || line.rfind("Warning: In ", 0) == 0 ||
                line.rfind("Generic Warning: In ", 0) == 0 || line.rfind("Debug: In ", 0) == 0)
                continue;
            // Lines that remain are joined, so "a\n\nb\n" gives "a; b".
            joined += (joined.empty() ? "" : "; ") + line;
        }
        if (joined.empty()) return;
        const char* kind = type == MESSAGE_TYPE_ERROR ? "VTK error: " : "VTK: ";
        routed->failure((kind + printable(joined)).c_str());
    }

protected:
    ToolOutputWindow() = default;
};

vtkStandardNewMacro(ToolOutputWindow);

}  // namespace

void routeVtkMessages(const DrawingHooks& hooks) {
    routed = &hooks;
    // VTK's logger would print its own copy, coloured whenever TERM names a colour terminal.
    vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
    ToolOutputWindow* window = ToolOutputWindow::New();
    vtkOutputWindow::SetInstance(window);
    // SetInstance holds a reference of its own, so this gives up only the one from New and the
    // window lives on.
    window->Delete();
}

}  // namespace orna::tool

// An X display for rendering: the user's own, or a private Xvfb started for
// the tool's lifetime when there is none.
#ifndef ORNA_TOOL_PRIVATE_DISPLAY_H
#define ORNA_TOOL_PRIVATE_DISPLAY_H

#include <string>

namespace orna_tool {

// True when DISPLAY names an X server that accepts a connection. The first
// connection made stays open to the end of the process: an X server that
// resets when its last client leaves (a plain Xvfb, as xvfb-run starts it)
// would refuse, for a moment, the window's connection opened right after a
// probe closed its own, and VTK aborts the process then. It is never closed
// by hand, as closing talks to a server that may be gone by then.
bool holdDisplay();

// True when DISPLAY's X server takes a new connection now (closed again at once).
bool displayAnswers();

class PrivateDisplay {
public:
    PrivateDisplay() = default;
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Makes DISPLAY usable: keeps a working one, else starts Xvfb on a free
    // display number and points DISPLAY at it. "" on success, else why not.
    std::string ensure();

private:
    int pid_ = -1;
};

}  // namespace orna_tool

#endif

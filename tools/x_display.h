// The X display: whether DISPLAY's server answers, and an Xvfb of the
// process's own. No output of the tool's: its tests start their servers here too.
#ifndef ORNA_TOOL_X_DISPLAY_H
#define ORNA_TOOL_X_DISPLAY_H

#include <string>

namespace orna::tool {

// True when DISPLAY names an X server that accepts a connection. The first
// connection made stays open to the end of the process: an X server that
// resets when its last client leaves (a plain Xvfb, as xvfb-run starts it)
// would refuse, for a moment, the window's connection opened right after a
// probe closed its own, and VTK aborts the process then. It is never closed
// by hand, as closing talks to a server that may be gone by then.
bool holdDisplay();

// True when DISPLAY's X server takes a new connection now (closed again at once).
bool displayAnswers();

// An Xvfb on a free display number it picks itself, so that processes side by
// side never share or steal a server. It ends with the object, and with the
// process even when that is killed.
class Xvfb {
public:
    enum class Reset {
        never,                 // -noreset: a server that resets refuses the next client for a moment
        whenLastClientLeaves,  // as xvfb-run starts it
    };

    Xvfb() = default;
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // "" once it runs, display() then naming it; else why not.
    std::string start(Reset reset);
    // ":N", or "" when it does not run.
    const std::string& display() const { return display_; }
    // The server goes away, its clients' connections with it.
    void stop();

private:
    int pid_ = -1;
    std::string display_;
};

}  // namespace orna::tool

#endif

/*
 * Tries the display at hand first, and starts a server only when that fails.
 */
#include "private_display.h"

#include <cstdlib>

#include "tool_output.h"

namespace orna::tool {

std::string PrivateDisplay::ensure() {
    if (holdDisplay()) return "";
    progress("no X display: starting a private Xvfb");
    if (std::string problem = server_.start(Xvfb::Reset::never); !problem.empty()) return problem;
    const std::string& display = server_.display();
    ::setenv("DISPLAY", display.c_str(), 1);
    // The second try reads the DISPLAY just set, so success means a display really was held.
    if (!holdDisplay()) return "the private Xvfb on " + display + " does not accept connections";
    progress("rendering on the private display %s", display.c_str());
    return "";
}

}  // namespace orna::tool

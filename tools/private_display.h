// An X display for rendering: the user's own, or a private Xvfb started for
// the tool's lifetime when there is none.
#ifndef ORNA_TOOL_PRIVATE_DISPLAY_H
#define ORNA_TOOL_PRIVATE_DISPLAY_H

#include <string>

#include "x_display.h"

namespace orna::tool {

class PrivateDisplay {
public:
    // Makes DISPLAY usable: keeps a working one, else starts Xvfb on a free
    // display number and points DISPLAY at it. "" on success, else why not.
    std::string ensure();

private:
    Xvfb server_;
};

}  // namespace orna::tool

#endif

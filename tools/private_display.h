// An X display for rendering: the user's own, or a private Xvfb started for
// the tool's lifetime when there is none.
#ifndef ORNA_TOOL_PRIVATE_DISPLAY_H
#define ORNA_TOOL_PRIVATE_DISPLAY_H

#include <string>

namespace orna_tool {

// True when DISPLAY names an X server that accepts a connection.
bool displayOpens();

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

#include "platform/display.h"

#if defined(_WIN32)

namespace ornapcl::platform {
bool displayAvailable() { return true; }
}  // namespace ornapcl::platform

#else

#    include <X11/Xlib.h>

namespace ornapcl::platform {

bool displayAvailable() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

}  // namespace ornapcl::platform

#endif

// Whether a window can be shown at all.
#ifndef ORNAPCL_PLATFORM_DISPLAY_H
#define ORNAPCL_PLATFORM_DISPLAY_H

namespace ornapcl::platform {

// True when the default display opens (on X, the server DISPLAY names).
bool displayAvailable();

}  // namespace ornapcl::platform

#endif

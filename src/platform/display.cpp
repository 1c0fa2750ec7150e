#include "platform/display.h"

#if defined(_WIN32)

namespace ornapcl::platform {
DisplayHold::DisplayHold() : display_(this) {}
DisplayHold::~DisplayHold() = default;
void DisplayHold::watch(void*) {}
bool DisplayHold::noteLoss(void*) { return false; }
}  // namespace ornapcl::platform

#else

#    include <algorithm>
#    include <mutex>
#    include <utility>
#    include <vector>

#    include <X11/Xlib.h>

namespace ornapcl::platform {
namespace {

// The connections whose troubles end a viewer rather than the process, with
// the hold that watches each. Xlib's handlers are process-wide: ours are set
// with the first hold and stay (taking them back could loop with a handler set
// later that passes on to ours); they pass every connection they do not watch
// on to the handlers they replaced, whose defaults end the process.
std::mutex watchGuard;
std::vector<std::pair<Display*, DisplayHold*>> watched;
XIOErrorHandler replacedLoss = nullptr;
XErrorHandler replacedError = nullptr;

DisplayHold* holderOf(Display* display) {
    for (const auto& [watchedDisplay, hold] : watched)
        if (watchedDisplay == display) return hold;
    return nullptr;
}

int onLostServer(Display* display) {
    // Returning lets Xlib go on to the connection's exit handler, then back
    // to its caller with the connection marked dead.
    if (DisplayHold::noteLoss(display)) return 0;
    XIOErrorHandler next = nullptr;
    {
        const std::lock_guard<std::mutex> lock(watchGuard);
        next = replacedLoss;
    }
    return next(display);
}

int onRequestError(Display* display, XErrorEvent* error) {
    XErrorHandler next = nullptr;
    {
        const std::lock_guard<std::mutex> lock(watchGuard);
        // A server going away fails requests on windows it has already
        // destroyed (GLXBadDrawable on a swap) before the connection breaks.
        if (holderOf(display)) return 0;
        next = replacedError;
    }
    return next(display, error);
}

// Xlib's default exit handler ends the process.
void keepRunning(Display*, void*) {}

void startWatching(Display* display, DisplayHold* hold) {
    const std::lock_guard<std::mutex> lock(watchGuard);
    if (!replacedLoss) {
        replacedLoss = XSetIOErrorHandler(onLostServer);
        replacedError = XSetErrorHandler(onRequestError);
    }
    watched.emplace_back(display, hold);
    XSetIOErrorExitHandler(display, keepRunning, nullptr);
}

void stopWatching(DisplayHold* hold) {
    const std::lock_guard<std::mutex> lock(watchGuard);
    watched.erase(std::remove_if(watched.begin(), watched.end(), [hold](const auto& w) { return w.second == hold; }),
                  watched.end());
}

}  // namespace

DisplayHold::DisplayHold() : display_(XOpenDisplay(nullptr)) {
    if (display_) startWatching(static_cast<Display*>(display_), this);
}

DisplayHold::~DisplayHold() {
    if (!display_) return;
    // Closed while still watched: closing flushes, and the server may be gone.
    XCloseDisplay(static_cast<Display*>(display_));
    stopWatching(this);
}

void DisplayHold::watch(void* display) {
    if (display_ && display) startWatching(static_cast<Display*>(display), this);
}

bool DisplayHold::noteLoss(void* display) {
    const std::lock_guard<std::mutex> lock(watchGuard);
    DisplayHold* hold = holderOf(static_cast<Display*>(display));
    if (hold) hold->lost_ = true;
    return hold != nullptr;
}

}  // namespace ornapcl::platform

#endif

// Whether a window can be shown at all, and the display held while it is.
#ifndef ORNAPCL_PLATFORM_DISPLAY_H
#define ORNAPCL_PLATFORM_DISPLAY_H

#include <atomic>

namespace ornapcl::platform {

// A connection to the default display (on X, the server DISPLAY names), kept
// open from the probe until the window is gone. An X server that resets when
// its last client leaves (a plain Xvfb, as xvfb-run starts it) would refuse,
// for a moment, a connection opened right after the probe closed its own, and
// VTK aborts the process when its window's connection is refused.
//
// While it lives, the loss of the server on this connection or on one handed
// to watch() no longer ends the process (Xlib's default): the calls on that
// connection return without effect, and lost() turns true.
class DisplayHold {
public:
    DisplayHold();
    ~DisplayHold();
    DisplayHold(const DisplayHold&) = delete;
    DisplayHold& operator=(const DisplayHold&) = delete;

    // False when no display opens.
    bool open() const { return display_ != nullptr; }
    // `display` is an Xlib Display* that must be closed before this hold ends.
    void watch(void* display);
    bool lost() const { return lost_.load(); }

    // For the loss handler: marks the hold that watches `display`; false if none does.
    static bool noteLoss(void* display);

private:
    void* display_ = nullptr;
    std::atomic<bool> lost_{false};
};

}  // namespace ornapcl::platform

#endif

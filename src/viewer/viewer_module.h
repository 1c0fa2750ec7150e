// The viewer's window lives in a module of its own, loaded on the first
// visualizar(): a host that only reads never loads VTK, PCL's visualizer or
// the X libraries. The library and its module are built together; this is
// the whole of what passes between them.
#ifndef ORNAPCL_VIEWER_MODULE_H
#define ORNAPCL_VIEWER_MODULE_H

#include <string>

#include "viewer/viewer_input.h"

// The module's one exported function: the window over `input`, its loop
// until the window is closed, as a WindowOutcome. Its name carries the
// interface's number, to change with ViewerInput or the outcomes, so that a
// module of another interface is refused rather than called.
extern "C" int ornapcl_viewer_window_1(const ornapcl::ViewerInput* input);

namespace ornapcl {

inline constexpr char kViewerWindowEntry[] = "ornapcl_viewer_window_1";
using ViewerWindow = decltype(&ornapcl_viewer_window_1);

enum class WindowOutcome : int {
    closed = 0,
    noDisplay = 1,    // no display opens: nothing was shown
    displayLost = 2,  // the display went away while the window was open
};

// The module's window function, loaded on the first call, for good; null
// when it cannot be loaded, with why (naming the file) in `error`.
ViewerWindow viewerWindow(std::string& error);

}  // namespace ornapcl

#endif

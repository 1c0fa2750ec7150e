#include "viewer/window_events.h"

#include <poll.h>

#include <chrono>

#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

// Last: Xlib defines macros (None, Status) that clash with C++ names.
#include <X11/Xlib.h>

namespace ornapcl {

void processEvents(vtkRenderWindowInteractor& interactor, int milliseconds, const std::function<bool()>& enough) {
    if (enough()) return;
    auto* display = static_cast<Display*>(interactor.GetRenderWindow()->GetGenericDisplayId());
    if (!display) return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // With an event queued the interactor dispatches it and returns; with
        // none it would wait for its next timer, up to seconds.
        while (XPending(display) > 0) {
            interactor.ProcessEvents();
            if (enough()) return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, static_cast<int>(left));
    }
}

}  // namespace ornapcl

// The viewer window's events, dispatched on the calling thread as they
// arrive. PCL's spinOnce cannot end early on VTK 9.1: the interactor's
// TerminateApp finalizes the window, so the viewer waits on the X connection
// itself and hands each event to the interactor.
#ifndef ORNAPCL_WINDOW_EVENTS_H
#define ORNAPCL_WINDOW_EVENTS_H

#include <functional>

class vtkRenderWindowInteractor;

namespace ornapcl {

// Dispatches events for up to `milliseconds`, and returns as soon as
// `enough()` holds after one (check there that the window was not closed:
// nothing of the window is touched after that).
void processEvents(vtkRenderWindowInteractor& interactor, int milliseconds, const std::function<bool()>& enough);

}  // namespace ornapcl

#endif

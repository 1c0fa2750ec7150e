// The viewer's process-wide state, shared by the keyboard handler and the
// viewer loop. Both run on the viewer's thread, so no lock guards it; one
// viewer at a time per process.
#ifndef ORNAPCL_VIEWER_STATE_H
#define ORNAPCL_VIEWER_STATE_H

namespace ornapcl {

extern int capaActual;           // the layer on screen
extern bool pedirSiguienteCapa;  // a "z" press waits for the loop
extern double grisFondo;         // the background grey, 0.0 to 1.0

}  // namespace ornapcl

#endif

#include "viewer/viewer_state.h"

namespace ornapcl {

int capaActual = 0;
bool pedirSiguienteCapa = false;
double grisFondo = 0.0;

}  // namespace ornapcl

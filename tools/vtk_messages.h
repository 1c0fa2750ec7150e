// Where VTK's messages go in the tool: through its own lines, never VTK's
// window or logger (which colour the text and split it over lines).
#ifndef ORNA_TOOL_VTK_MESSAGES_H
#define ORNA_TOOL_VTK_MESSAGES_H

#include "drawing_module.h"

namespace orna::tool {

// VTK's errors, from now on, one line each through `hooks.failure` (none when
// quiet); its warnings, deprecations from inside PCL's viewer at every frame,
// never. `hooks` must outlive VTK.
void routeVtkMessages(const DrawingHooks& hooks);

}  // namespace orna::tool

#endif

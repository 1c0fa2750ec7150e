// The viewer's keys: "z" asks for the next layer, "b" steps the background grey.
#ifndef ORNAPCL_KEYBOARD_CONTROL_H
#define ORNAPCL_KEYBOARD_CONTROL_H

#include <pcl/visualization/keyboard_event.h>

namespace ornapcl {

// `cookie` is the address of the viewer's shared pointer to its window.
void eventoTeclado(const pcl::visualization::KeyboardEvent& event, void* cookie);

}  // namespace ornapcl

#endif

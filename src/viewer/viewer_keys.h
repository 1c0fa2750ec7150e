// The viewer's key rules as plain functions, apart from the window: which key
// event asks for what, the background's grey steps and the layer cycle.
#ifndef ORNAPCL_VIEWER_KEYS_H
#define ORNAPCL_VIEWER_KEYS_H

#include <cstdint>
#include <string_view>

namespace ornapcl {

enum class KeyRequest {
    none,
    nextLayer,       // "z" or "Z", on press
    backgroundStep,  // "b" or "B", on release
};

KeyRequest requestOfKey(std::string_view keySym, bool keyDown, bool keyUp);

// The grey after one "b": 0.1 more by repeated addition (rounding included,
// so the cycle has eleven levels), back to 0 once past 1.
double nextGrey(double grey);

// The layer after `current` among `layers`, the first after the last.
int nextLayer(int current, std::uint32_t layers);

}  // namespace ornapcl

#endif

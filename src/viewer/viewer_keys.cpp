#include "viewer/viewer_keys.h"

namespace ornapcl {

KeyRequest requestOfKey(std::string_view keySym, bool keyDown, bool keyUp) {
    if ((keySym == "z" || keySym == "Z") && keyDown) return KeyRequest::nextLayer;
    if ((keySym == "b" || keySym == "B") && keyUp) return KeyRequest::backgroundStep;
    return KeyRequest::none;
}

double nextGrey(double grey) {
    grey += 0.1;
    return grey > 1.0 ? 0.0 : grey;
}

int nextLayer(int current, std::uint32_t layers) {
    const long long next = static_cast<long long>(current) + 1;
    return next < 0 || next >= static_cast<long long>(layers) ? 0 : static_cast<int>(next);
}

}  // namespace ornapcl

#include "layer_tags.h"

namespace ornapcl {

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool applyLayerTags(std::string_view path, bool multiLayer, LayerPaint& paint) {
    const std::string upper = upperAscii(path);
    const auto holds = [&upper](const char* tag) { return upper.find(tag) != std::string::npos; };
    if (holds(".REFLECTANCE.")) {
        // Reflectance layers show their intensity, not the colour beside it.
        if (paint.intensity) paint.colour = false;
        return false;
    }
    if (holds(".RGB.") || holds(".THERMAL.") || holds(".OTHER.")) return false;
    if (multiLayer) {
        // The geometry layer of a capture set is shown grey; the colours live in the companions.
        paint.colour = false;
        paint.intensity = false;
    }
    return true;
}

}  // namespace ornapcl

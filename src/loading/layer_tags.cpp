#include "layer_tags.h"

namespace ornapcl {

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool applyLayerTags(std::string_view path, bool multiLayer, PlyHeaderFacts& facts) {
    const std::string upper = upperAscii(path);
    const auto holds = [&upper](const char* tag) { return upper.find(tag) != std::string::npos; };
    if (holds(".REFLECTANCE.")) {
        // Reflectance layers show their intensity, not the colour columns beside it.
        if (facts.intensityIndex != -1) facts.colourIndex = -1;
        return false;
    }
    if (holds(".RGB.") || holds(".THERMAL.") || holds(".OTHER.")) return false;
    if (multiLayer) {
        // The geometry layer of a capture set is shown grey; the colours live in the companions.
        facts.colourIndex = -1;
        facts.intensityIndex = -1;
    }
    return true;
}

}  // namespace ornapcl

#include "loading/layer_tags.h"

#include <string>

#include "text/ascii_case.h"

namespace ornapcl {

bool applyLayerTags(std::string_view path, bool multiLayer, bool binaryData, LayerPaint& paint) {
    const std::string upper = upperAscii(path);
    const auto holds = [&upper](const char* tag) {
        return upper.find(std::string(".") + tag + ".") != std::string::npos;
    };
    if (holds(kTagReflectance)) {
        // Reflectance layers show their intensity, not the colour beside it; a
        // binary file keeps its colours, as its reading always has.
        if (paint.intensity && !binaryData) paint.colour = false;
        return false;
    }
    if (holds(kTagRgb) || holds(kTagThermal) || holds(kTagOther)) return false;
    if (multiLayer) {
        // The geometry layer of a capture set is shown grey; the colours live in the companions.
        paint.colour = false;
        paint.intensity = false;
    }
    return true;
}

}  // namespace ornapcl

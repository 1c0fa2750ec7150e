// The layer-tag rules: what the tags in a layer file's path and the
// multi-layer flag do to the colour and intensity its file carries.
#ifndef ORNAPCL_LAYER_TAGS_H
#define ORNAPCL_LAYER_TAGS_H

#include <string_view>

namespace ornapcl {

// The four tag words: a layer's path holds one between dots (in any letter case), its description holds
// it as it is.
inline constexpr const char* kTagRgb = "RGB";
inline constexpr const char* kTagThermal = "THERMAL";
inline constexpr const char* kTagReflectance = "REFLECTANCE";
inline constexpr const char* kTagOther = "OTHER";

// Whether a layer shows its file's colour, or else its intensity as grey.
struct LayerPaint {
    bool colour = false;
    bool intensity = false;
    bool showsIntensity() const { return !colour && intensity; }
};

// Applies the tag table to `paint`, which starts as what the file has, and
// returns whether the layer is untagged (its path holds none of the four
// tags ".RGB.", ".THERMAL.", ".OTHER.", ".REFLECTANCE.", in any letter case).
// A REFLECTANCE layer shows its intensity before its colour when its data is
// ASCII (`binaryData` false); a binary one keeps its file's colours.
bool applyLayerTags(std::string_view path, bool multiLayer, bool binaryData, LayerPaint& paint);

}  // namespace ornapcl

#endif

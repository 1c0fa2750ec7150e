// Which vertex properties carry what a layer's point takes from its file,
// found by the properties' names.
#ifndef ORNAPCL_PLY_COLUMNS_H
#define ORNAPCL_PLY_COLUMNS_H

#include "loading/ply_header.h"

namespace ornapcl {

enum class ColourSource : unsigned char {
    none,
    triple,  // red, green, blue (or diffuse_red, diffuse_green, diffuse_blue)
    packed,  // one 32-bit "rgb" (float or uint) or "rgba" (uint), as PCL's reader takes them
};

// Indexes into the vertex element's properties; -1 for none. Only scalar
// properties count, and the first one of a name wins.
struct PlyColumns {
    int x = -1, y = -1, z = -1;
    ColourSource colour = ColourSource::none;
    int red = -1, green = -1, blue = -1;  // all set when colour is triple
    int packed = -1;                      // set when colour is packed
    int alpha = -1;                       // a uchar "alpha" beside a triple
    // "Intensity", exact and case-sensitive; without one, the first "intensity"
    // or "scalar_Intensity" in any letter case, whose raw scanner values are
    // shown over the layer's own range (intensityRaw).
    int intensity = -1;
    bool intensityRaw = false;
};

// The columns of `vertex` (none when it is null). A packed colour counts only
// with `packedColour` (binary files); ASCII lines take colour from a triple.
PlyColumns findColumns(const PlyElement* vertex, bool packedColour);

}  // namespace ornapcl

#endif

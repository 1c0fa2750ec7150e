// The layer-tag rules: what the tags in a layer file's path and the
// multi-layer flag do to the colour columns found in its header.
#ifndef ORNAPCL_LAYER_TAGS_H
#define ORNAPCL_LAYER_TAGS_H

#include <string>
#include <string_view>

#include "ply_header_scan.h"

namespace ornapcl {

// Upper-cases ASCII letters byte by byte; every other byte stays (toupper in the "C" locale).
std::string upperAscii(std::string_view text);

// Applies the tag table to the colour and intensity indexes of `facts` and
// returns whether the layer is untagged (its path holds none of the four
// tags ".RGB.", ".THERMAL.", ".OTHER.", ".REFLECTANCE.", in any letter case).
bool applyLayerTags(std::string_view path, bool multiLayer, PlyHeaderFacts& facts);

}  // namespace ornapcl

#endif

// The host API over whole layers: counts, descriptions, kinds, file facts and
// the clouds themselves, each from the object's layer list and every index
// checked. A bad index gives -1, nullptr, LayerKind::none, LayerFormat::none,
// an empty list or false.
#ifndef ORNAPCL_LAYER_QUERIES_H
#define ORNAPCL_LAYER_QUERIES_H

#include <cstdint>
#include <string>
#include <vector>

#include "ORNA_TOOL_PCL.h"
#include "loading/layer_facts.h"

namespace ornapcl {

using Layers = std::vector<Cloud::Ptr>;

// At most INT_MAX: every layer has an int index.
int layerCountOf(const Layers& layers);
std::int64_t layerPointsOf(const Layers& layers, int layer);
// Descriptions at or past `described` (ncolores) are not the object's.
const char* layerDescriptionOf(const Layers& layers, const std::vector<std::string>& descriptions,
                               std::uint32_t described, int layer);
TORVEN_PCL::LayerKind layerKindOf(const Layers& layers, const std::vector<std::string>& descriptions,
                                  std::uint32_t described, int layer);
const char* layerFileOf(const Layers& layers, int layer);
TORVEN_PCL::LayerFormat layerFormatOf(const Layers& layers, int layer);
std::int64_t layerDeclaredPointsOf(const Layers& layers, int layer);
std::int64_t layerPointsReadOf(const Layers& layers, int layer);
std::vector<TORVEN_PCL::LayerProperty> layerPropertiesOf(const Layers& layers, int layer);
Cloud::ConstPtr layerCloudOf(const Layers& layers, int layer);
const char* layerErrorOf(const Layers& layers, int layer);  // nullptr when there is none
int layerIntensityPropertyOf(const Layers& layers, int layer);
// Into xyz (when not null): the layer's shift; a layer without facts (the
// marker layer, a copy of layer 0) has layer 0's. False and zeros for a bad index.
bool layerShiftOf(const Layers& layers, int layer, double xyz[3]);
// Into low and high: the box of the layer's finite points, from its facts; a
// layer without facts has layer 0's. False and zeros without one.
bool layerBoxOf(const Layers& layers, int layer, float low[3], float high[3]);
// The names shown for kinds and formats; nullptr for none and unknown.
const char* kindNameOf(TORVEN_PCL::LayerKind kind);
const char* formatNameOf(TORVEN_PCL::LayerFormat format);

}  // namespace ornapcl

#endif

#include "cloud/layer_queries.h"

#include <algorithm>
#include <climits>

#include "cloud/layer_descriptions.h"

namespace ornapcl {
namespace {

using TORVEN_PCL::LayerFormat;
using TORVEN_PCL::LayerKind;
using TORVEN_PCL::LayerProperty;

// The layer at `layer`, or nullptr for a bad index.
const Cloud::Ptr* layerAt(const Layers& layers, int layer) {
    if (layer < 0 || static_cast<std::size_t>(layer) >= layers.size()) return nullptr;
    return &layers[static_cast<std::size_t>(layer)];
}

}  // namespace

int layerCountOf(const Layers& layers) { return static_cast<int>(std::min<std::size_t>(layers.size(), INT_MAX)); }

std::int64_t layerPointsOf(const Layers& layers, int layer) {
    const Cloud::Ptr* cloud = layerAt(layers, layer);
    return cloud ? static_cast<std::int64_t>((*cloud)->size()) : -1;
}

const char* layerDescriptionOf(const Layers& layers, const std::vector<std::string>& descriptions,
                               std::uint32_t described, int layer) {
    if (!layerAt(layers, layer)) return nullptr;
    // The kind queries ignore descriptions beyond ncolores too.
    const auto i = static_cast<std::size_t>(layer);
    if (i >= descriptions.size() || i >= described) return nullptr;
    return descriptions[i].c_str();
}

LayerKind layerKindOf(const Layers& layers, const std::vector<std::string>& descriptions, std::uint32_t described,
                      int layer) {
    if (!layerAt(layers, layer)) return LayerKind::none;
    return kindOfDescription(layerDescriptionOf(layers, descriptions, described, layer));
}

const char* layerFileOf(const Layers& layers, int layer) {
    const Cloud::Ptr* cloud = layerAt(layers, layer);
    const LayerFacts* facts = cloud ? factsOf(*cloud) : nullptr;
    return facts ? facts->file.c_str() : nullptr;
}

LayerFormat layerFormatOf(const Layers& layers, int layer) {
    const Cloud::Ptr* cloud = layerAt(layers, layer);
    if (!cloud) return LayerFormat::none;
    const LayerFacts* facts = factsOf(*cloud);
    return facts ? facts->format : LayerFormat::unknown;
}

std::int64_t layerDeclaredPointsOf(const Layers& layers, int layer) {
    const Cloud::Ptr* cloud = layerAt(layers, layer);
    if (!cloud) return -1;
    const LayerFacts* facts = factsOf(*cloud);
    return facts ? facts->declaredVertices : 0;
}

std::int64_t layerPointsReadOf(const Layers& layers, int layer) {
    const Cloud::Ptr* cloud = layerAt(layers, layer);
    if (!cloud) return -1;
    const LayerFacts* facts = factsOf(*cloud);
    return facts ? facts->pointsRead : static_cast<std::int64_t>((*cloud)->size());
}

std::vector<LayerProperty> layerPropertiesOf(const Layers& layers, int layer) {
    const Cloud::Ptr* cloud = layerAt(layers, layer);
    const LayerFacts* facts = cloud ? factsOf(*cloud) : nullptr;
    return facts ? facts->properties : std::vector<LayerProperty>{};
}

Cloud::ConstPtr layerCloudOf(const Layers& layers, int layer) {
    const Cloud::Ptr* cloud = layerAt(layers, layer);
    return cloud ? Cloud::ConstPtr(*cloud) : nullptr;
}

const char* layerErrorOf(const Layers& layers, int layer) {
    const Cloud::Ptr* cloud = layerAt(layers, layer);
    const LayerFacts* facts = cloud ? factsOf(*cloud) : nullptr;
    return facts && !facts->error.empty() ? facts->error.c_str() : nullptr;
}

int layerIntensityPropertyOf(const Layers& layers, int layer) {
    const Cloud::Ptr* cloud = layerAt(layers, layer);
    const LayerFacts* facts = cloud ? factsOf(*cloud) : nullptr;
    return facts ? facts->intensityProperty : -1;
}

bool layerShiftOf(const Layers& layers, int layer, double xyz[3]) {
    const Cloud::Ptr* cloud = layerAt(layers, layer);
    const LayerFacts* facts = cloud ? factsOf(*cloud) : nullptr;
    if (cloud && !facts) facts = factsOf(layers.front());
    for (int a = 0; a < 3 && xyz; ++a) xyz[a] = facts ? facts->shift[a] : 0.0;
    return cloud != nullptr;
}

bool layerBoxOf(const Layers& layers, int layer, float low[3], float high[3]) {
    const Cloud::Ptr* cloud = layerAt(layers, layer);
    const LayerFacts* facts = cloud ? factsOf(*cloud) : nullptr;
    // A marker layer is layer 0's points, painted.
    if (cloud && !facts) facts = factsOf(layers.front());
    const bool box = facts && facts->hasBox;
    for (int a = 0; a < 3; ++a) {
        if (low) low[a] = box ? facts->low[a] : 0.0f;
        if (high) high[a] = box ? facts->high[a] : 0.0f;
    }
    return box;
}

const char* kindNameOf(TORVEN_PCL::LayerKind kind) {
    using TORVEN_PCL::LayerKind;
    switch (kind) {
        case LayerKind::geometry: return "geometry";
        case LayerKind::rgb: return "rgb";
        case LayerKind::thermal: return "thermal";
        case LayerKind::reflectance: return "reflectance";
        case LayerKind::other: return "other";
        case LayerKind::custom: return "custom";
        case LayerKind::marker: return "marker";
        case LayerKind::none: break;
    }
    return nullptr;
}

const char* formatNameOf(TORVEN_PCL::LayerFormat format) {
    using TORVEN_PCL::LayerFormat;
    switch (format) {
        case LayerFormat::ascii: return "ascii";
        case LayerFormat::binaryLittleEndian: return "binary_little_endian";
        case LayerFormat::binaryBigEndian: return "binary_big_endian";
        case LayerFormat::unknown:
        case LayerFormat::none: break;
    }
    return nullptr;
}

}  // namespace ornapcl

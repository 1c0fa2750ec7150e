// The host API over whole layers: counts, descriptions, kinds, file facts and
// the clouds themselves, every index checked.
#include <cstdint>
#include <string>

#include "ORNA_TOOL_PCL.h"
#include "cloud/layer_facts.h"
#include "platform/messages.h"

namespace TORVEN_PCL {
namespace {

bool holds(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

std::int64_t PointCloudWrapper::layerPoints(int layer) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= nubes.size()) return -1;
    return static_cast<std::int64_t>(nubes[static_cast<std::size_t>(layer)]->size());
}

const char* PointCloudWrapper::layerDescription(int layer) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= nubes.size()) return nullptr;
    // Descriptions beyond ncolores are not the object's (the kind queries ignore them too).
    const auto i = static_cast<std::size_t>(layer);
    if (i >= descripcion.size() || i >= ncolores) return nullptr;
    return descripcion[i].c_str();
}

LayerKind PointCloudWrapper::layerKind(int layer) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= nubes.size()) return LayerKind::none;
    const char* text = layerDescription(layer);
    if (!text) return LayerKind::marker;
    const std::string description(text);
    // The same words, in the same exact substring sense, as the kind queries.
    if (holds(description, "RGB")) return LayerKind::rgb;
    if (holds(description, "THERMAL")) return LayerKind::thermal;
    if (holds(description, "REFLECTANCE")) return LayerKind::reflectance;
    if (holds(description, "OTHER")) return LayerKind::other;
    if (description == "XYZ") return LayerKind::geometry;
    return LayerKind::custom;
}

const char* PointCloudWrapper::layerFile(int layer) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= nubes.size()) return nullptr;
    const ornapcl::LayerFacts* facts = ornapcl::factsOf(nubes[static_cast<std::size_t>(layer)]);
    return facts ? facts->file.c_str() : nullptr;
}

LayerFormat PointCloudWrapper::layerFormat(int layer) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= nubes.size()) return LayerFormat::none;
    const ornapcl::LayerFacts* facts = ornapcl::factsOf(nubes[static_cast<std::size_t>(layer)]);
    return facts ? facts->format : LayerFormat::unknown;
}

std::int64_t PointCloudWrapper::layerDeclaredPoints(int layer) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= nubes.size()) return -1;
    const ornapcl::LayerFacts* facts = ornapcl::factsOf(nubes[static_cast<std::size_t>(layer)]);
    return facts ? facts->declaredVertices : 0;
}

std::int64_t PointCloudWrapper::layerPointsRead(int layer) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= nubes.size()) return -1;
    const ornapcl::Cloud::ConstPtr& cloud = nubes[static_cast<std::size_t>(layer)];
    const ornapcl::LayerFacts* facts = ornapcl::factsOf(cloud);
    return facts ? facts->pointsRead : static_cast<std::int64_t>(cloud->size());
}

std::vector<LayerProperty> PointCloudWrapper::layerProperties(int layer) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= nubes.size()) return {};
    const ornapcl::LayerFacts* facts = ornapcl::factsOf(nubes[static_cast<std::size_t>(layer)]);
    return facts ? facts->properties : std::vector<LayerProperty>{};
}

pcl::PointCloud<pcl::PointXYZRGB>::ConstPtr PointCloudWrapper::layerCloud(int layer) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= nubes.size()) return nullptr;
    return nubes[static_cast<std::size_t>(layer)];
}

void PointCloudWrapper::setThreadMessageSink(MessageSink sink, void* context) { ornapcl::setThreadSink(sink, context); }

}  // namespace TORVEN_PCL

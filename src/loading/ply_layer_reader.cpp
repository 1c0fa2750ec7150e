// leerFicheroPLY_PCL: one PLY file appended as one layer.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include <pcl/common/common.h>

#include "ORNA_TOOL_PCL.h"
#include "platform/messages.h"
#include "cloud/wrapper_access.h"
#include "layer_tags.h"
#include "line_reader.h"
#include "platform/input_file.h"
#include "ply_ascii_data.h"
#include "ply_binary_layer.h"
#include "ply_header_scan.h"

namespace ornapcl {
namespace {

void print(const std::string& text) { sayText(text); }

}  // namespace

int WrapperAccess::readLayer(W& self, const char* path, std::string_view tagPath, bool multiLayer) {
    using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;
    using Punto = W::Punto;

    self.esBinario = false;
    platform::InputFile file(path);
    LineReader lines(file);

    PlyHeaderFacts facts;
    std::string messages;
    std::string_view line;
    while (lines.next(line)) {
        messages.clear();
        const bool end = scanHeaderLine(line, facts, messages);
        print(messages);
        if (end) break;
    }
    self.esBinario = facts.binary;
    const bool untagged = applyLayerTags(tagPath, multiLayer, facts);

    int pointsRead = 0;
    if (facts.binary) {
        self.nubes.push_back(std::make_shared<Cloud>());
        Cloud& layer = *self.nubes.back();
        readBinaryLayer(path, facts.declaredVertices, layer);
        if (facts.colourIndex == -1 && facts.intensityIndex == -1)
            for (auto& point : layer.points) point.r = point.g = point.b = 128;
        pointsRead = static_cast<int>(std::min<std::size_t>(layer.size(), INT32_MAX));
    } else {
        // Every data line is at least one byte, so the rest of the file bounds
        // the points it can hold; a header's count alone never sizes the layer.
        const std::uint64_t dataBytes = file.size() > lines.consumed() ? file.size() - lines.consumed() : 0;
        const auto capacity = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(facts.declaredVertices), dataBytes));
        self.nubes.push_back(std::make_shared<Cloud>(capacity, 1));
        Cloud& layer = *self.nubes.back();
        while (static_cast<std::uint32_t>(pointsRead) < capacity && lines.next(line)) {
            parseDataLine(line, facts.colourIndex, facts.intensityIndex, layer.points[pointsRead]);
            ++pointsRead;
        }
    }

    if (untagged) self.npoints = pointsRead;

    pcl::PointXYZRGB minimum;
    pcl::PointXYZRGB maximum;
    pcl::getMinMax3D(*self.nubes.back(), minimum, maximum);
    self.puntoMin = Punto{minimum.x, minimum.y, minimum.z};
    self.puntoMax = Punto{maximum.x, maximum.y, maximum.z};

    say("\nNo puntos leidos: %d", pointsRead);
    return pointsRead;
}

}  // namespace ornapcl

namespace TORVEN_PCL {

int PointCloudWrapper::leerFicheroPLY_PCL(const char* path, bool multiLayer) {
    return ornapcl::WrapperAccess::readLayer(*this, path, path, multiLayer);
}

}  // namespace TORVEN_PCL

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
#include "layer_tags.h"
#include "line_reader.h"
#include "platform/input_file.h"
#include "ply_ascii_data.h"
#include "ply_binary_layer.h"
#include "ply_header_scan.h"

namespace TORVEN_PCL {
namespace {

void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

int PointCloudWrapper::leerFicheroPLY_PCL(const char* path, bool multiLayer) {
    using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

    esBinario = false;
    ornapcl::platform::InputFile file(path);
    ornapcl::LineReader lines(file);

    ornapcl::PlyHeaderFacts facts;
    std::string messages;
    std::string_view line;
    while (lines.next(line)) {
        messages.clear();
        const bool end = ornapcl::scanHeaderLine(line, facts, messages);
        print(messages);
        if (end) break;
    }
    esBinario = facts.binary;
    const bool untagged = ornapcl::applyLayerTags(path, multiLayer, facts);

    int pointsRead = 0;
    if (facts.binary) {
        nubes.push_back(std::make_shared<Cloud>());
        Cloud& layer = *nubes.back();
        ornapcl::readBinaryLayer(path, facts.declaredVertices, layer);
        if (facts.colourIndex == -1 && facts.intensityIndex == -1)
            for (auto& point : layer.points) point.r = point.g = point.b = 128;
        pointsRead = static_cast<int>(std::min<std::size_t>(layer.size(), INT32_MAX));
    } else {
        // Every data line is at least one byte, so the rest of the file bounds
        // the points it can hold; a header's count alone never sizes the layer.
        const std::uint64_t dataBytes = file.size() > lines.consumed() ? file.size() - lines.consumed() : 0;
        const auto capacity = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(facts.declaredVertices), dataBytes));
        nubes.push_back(std::make_shared<Cloud>(capacity, 1));
        Cloud& layer = *nubes.back();
        while (static_cast<std::uint32_t>(pointsRead) < capacity && lines.next(line)) {
            ornapcl::parseDataLine(line, facts.colourIndex, facts.intensityIndex, layer.points[pointsRead]);
            ++pointsRead;
        }
    }

    if (untagged) npoints = pointsRead;

    pcl::PointXYZRGB minimum;
    pcl::PointXYZRGB maximum;
    pcl::getMinMax3D(*nubes.back(), minimum, maximum);
    puntoMin = {minimum.x, minimum.y, minimum.z};
    puntoMax = {maximum.x, maximum.y, maximum.z};

    std::printf("\nNo puntos leidos: %d", pointsRead);
    return pointsRead;
}

}  // namespace TORVEN_PCL

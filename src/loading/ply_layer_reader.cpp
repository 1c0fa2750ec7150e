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
#include "cloud/layer_facts.h"
#include "cloud/wrapper_access.h"
#include "layer_tags.h"
#include "line_reader.h"
#include "platform/input_file.h"
#include "ply_ascii_data.h"
#include "ply_binary_layer.h"
#include "ply_header_scan.h"
#include "ply_layer_reader.h"

namespace ornapcl {
namespace {

void print(const std::string& text) { sayText(text); }

std::string_view word(std::string_view line, std::size_t& at) {
    while (at < line.size() && line[at] == ' ') ++at;
    const std::size_t from = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\r') ++at;
    return line.substr(from, at - from);
}

// The format line and the vertex element's property lines, for the host's layer queries.
void noteDeclaration(std::string_view line, LayerFacts& facts, bool& inVertex) {
    std::size_t at = 0;
    const std::string_view keyword = word(line, at);
    if (keyword == "format") {
        const std::string_view name = word(line, at);
        if (name == "ascii") facts.format = TORVEN_PCL::LayerFormat::ascii;
        else if (name == "binary_little_endian") facts.format = TORVEN_PCL::LayerFormat::binaryLittleEndian;
        else if (name == "binary_big_endian") facts.format = TORVEN_PCL::LayerFormat::binaryBigEndian;
    } else if (keyword == "element") {
        inVertex = word(line, at) == "vertex";
        if (inVertex) facts.properties.clear();
    } else if (keyword == "property" && inVertex) {
        std::string type(word(line, at));
        if (type == "list") {
            type += ' ';
            type += word(line, at);
            type += ' ';
            type += word(line, at);
        }
        facts.properties.push_back({std::string(word(line, at)), std::move(type)});
    }
}

}  // namespace

PlyLayerRead readPlyLayer(const char* path, std::string_view tagPath, bool multiLayer) {
    PlyLayerRead result;
    platform::InputFile file(path);
    LineReader lines(file);

    PlyHeaderFacts facts;
    LayerFacts layerFacts;
    layerFacts.file = path;
    bool inVertex = false;
    std::string messages;
    std::string_view line;
    while (lines.next(line)) {
        messages.clear();
        const bool end = scanHeaderLine(line, facts, messages);
        print(messages);
        if (end) break;
        noteDeclaration(line, layerFacts, inVertex);
    }
    layerFacts.declaredVertices = facts.declaredVertices;
    result.binary = facts.binary;
    result.untagged = applyLayerTags(tagPath, multiLayer, facts);

    int pointsRead = 0;
    if (facts.binary) {
        auto layer = std::make_unique<Cloud>();
        readBinaryLayer(path, facts.declaredVertices, *layer);
        if (facts.colourIndex == -1 && facts.intensityIndex == -1)
            for (auto& point : layer->points) point.r = point.g = point.b = 128;
        pointsRead = static_cast<int>(std::min<std::size_t>(layer->size(), INT32_MAX));
        layerFacts.pointsRead = pointsRead;
        result.cloud = withFacts(std::move(layer), std::move(layerFacts));
    } else {
        // Every data line is at least one byte, so the rest of the file bounds
        // the points it can hold; a header's count alone never sizes the layer.
        const std::uint64_t dataBytes = file.size() > lines.consumed() ? file.size() - lines.consumed() : 0;
        const auto capacity = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(facts.declaredVertices), dataBytes));
        auto layer = std::make_unique<Cloud>(capacity, 1);
        while (static_cast<std::uint32_t>(pointsRead) < capacity && lines.next(line)) {
            parseDataLine(line, facts.colourIndex, facts.intensityIndex, layer->points[pointsRead]);
            ++pointsRead;
        }
        layerFacts.pointsRead = pointsRead;
        result.cloud = withFacts(std::move(layer), std::move(layerFacts));
    }
    result.pointsRead = pointsRead;
    pcl::getMinMax3D(*result.cloud, result.minimum, result.maximum);
    say("\nNo puntos leidos: %d", pointsRead);
    return result;
}

void WrapperAccess::appendLayer(W& self, PlyLayerRead&& read) {
    self.nubes.push_back(read.cloud);
    self.esBinario = read.binary;
    if (read.untagged) self.npoints = read.pointsRead;
    self.puntoMin = W::Punto{read.minimum.x, read.minimum.y, read.minimum.z};
    self.puntoMax = W::Punto{read.maximum.x, read.maximum.y, read.maximum.z};
}

int WrapperAccess::readLayer(W& self, const char* path, std::string_view tagPath, bool multiLayer) {
    PlyLayerRead read = readPlyLayer(path, tagPath, multiLayer);
    const int points = read.pointsRead;
    appendLayer(self, std::move(read));
    return points;
}

}  // namespace ornapcl

namespace TORVEN_PCL {

int PointCloudWrapper::leerFicheroPLY_PCL(const char* path, bool multiLayer) {
    return ornapcl::WrapperAccess::readLayer(*this, path, path, multiLayer);
}

}  // namespace TORVEN_PCL

#include "loading/ply_layer_reader.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <pcl/common/common.h>

#include "cloud/layer_facts.h"
#include "layer_tags.h"
#include "text/line_reader.h"
#include "platform/input_file.h"
#include "platform/messages.h"
#include "ply_ascii_data.h"
#include "ply_binary_data.h"
#include "ply_columns.h"
#include "ply_header.h"
#include "text/messages_es.h"

namespace ornapcl {
namespace {

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

LayerFacts factsOf(const PlyHeader& header, const char* file) {
    LayerFacts facts;
    facts.file = file ? file : "";
    switch (header.format) {
        case PlyFormat::ascii: facts.format = TORVEN_PCL::LayerFormat::ascii; break;
        case PlyFormat::binaryLittleEndian: facts.format = TORVEN_PCL::LayerFormat::binaryLittleEndian; break;
        case PlyFormat::binaryBigEndian: facts.format = TORVEN_PCL::LayerFormat::binaryBigEndian; break;
        case PlyFormat::unknown: break;
    }
    if (const PlyElement* vertex = header.vertexElement()) {
        facts.declaredVertices = static_cast<std::int64_t>(std::min<std::uint64_t>(vertex->count, INT64_MAX));
        for (const PlyProperty& p : vertex->properties) facts.properties.push_back({p.name, p.declaredType});
    }
    return facts;
}

// Reads the header's lines, printing what the reader prints for each when `echo`.
void readHeader(LineReader& lines, PlyHeaderParser& parser, bool echo) {
    std::string messages;
    std::string_view line;
    while (lines.next(line)) {
        messages.clear();
        const bool end = parser.addLine(line, messages);
        if (echo) sayText(messages);
        if (end) break;
    }
}

// Passes over the lines of the elements an ASCII file declares before its vertices.
void skipLinesBeforeVertices(const PlyHeader& header, std::size_t vertexIndex, LineReader& lines) {
    std::uint64_t before = 0;
    for (std::size_t i = 0; i < vertexIndex; ++i) before = saturatingAdd(before, header.elements[i].count);
    std::string_view line;
    for (std::uint64_t i = 0; i < before && lines.next(line); ++i) {}
}

// The vertex lines of an ASCII file, one point each, after the lines of the
// elements declared before them. A short file keeps default points for its
// missing lines, as many as the bytes it stores could hold.
std::uint64_t readAsciiVertices(const PlyHeader& header, const PlyColumns& columns, const LayerPaint& paint,
                                const Shift& shift, LineReader& lines, const platform::ByteSource& source,
                                Cloud& layer) {
    const std::size_t vertexIndex = header.vertexIndex();
    if (vertexIndex == std::string::npos) return 0;
    const PlyElement& vertex = header.elements[vertexIndex];
    skipLinesBeforeVertices(header, vertexIndex, lines);
    std::string_view line;
    const std::uint64_t declared = std::min<std::uint64_t>(vertex.count, INT32_MAX);
    // Every line is at least one byte, so the bytes stored after this point bound the points.
    const std::uint64_t stored = source.storedBytes() > lines.consumed() ? source.storedBytes() - lines.consumed() : 0;
    const auto capacity = static_cast<std::size_t>(std::min(declared, stored));
    const AsciiVertexPlan plan(&vertex, columns, paint, shift);
    auto& points = layer.points;
    points.reserve(capacity);
    std::uint64_t read = 0;
    while (read < declared) {
        if (plan.readsInBlock()) {
            // The whole lines already buffered, read in place; the line cut by
            // the block's end (or too long to keep) goes through the reader.
            const std::string_view block = lines.buffered();
            const char* p = block.data();
            const char* const end = p + block.size();
            while (read < declared) {
                const char* const lineEnd = plan.parseInBlock(p, end, points.emplace_back());
                if (!lineEnd || static_cast<std::size_t>(lineEnd - p) > LineReader::kMaxLine) {
                    points.pop_back();
                    break;
                }
                p = lineEnd + 1;
                ++read;
            }
            lines.consume(static_cast<std::size_t>(p - block.data()));
            if (read == declared) break;
        }
        if (!lines.next(line)) break;
        plan.parse(line, points.emplace_back());
        ++read;
    }
    if (points.size() < capacity) points.resize(capacity);
    return read;
}

}  // namespace

PlyLayerRead readPlyLayer(platform::ByteSource& source, const char* file, std::string_view tagPath, bool multiLayer,
                          const Shift& shift) {
    PlyLayerRead result;
    LineReader lines(source);
    PlyHeaderParser parser;
    readHeader(lines, parser, true);
    const PlyHeader& header = parser.header();
    const bool binaryData = header.dataFormat() != PlyFormat::ascii;
    const PlyColumns columns = findColumns(header.vertexElement(), binaryData);
    LayerPaint paint{columns.colour != ColourSource::none, columns.intensity != -1};
    result.binary = header.binaryMark;
    result.untagged = applyLayerTags(tagPath, multiLayer, paint);

    auto layer = std::make_unique<Cloud>();
    std::uint64_t read = 0;
    if (binaryData) {
        const std::string_view head = lines.remainder();
        read = readBinaryVertices(header, columns, paint, head, lines.consumed(), source, *layer, shift);
        // What PCL's conversion says of each field of the point type the file does not supply.
        const int found[4] = {columns.x, columns.y, columns.z, columns.colour == ColourSource::none ? -1 : 0};
        const char* const names[4] = {"x", "y", "z", "rgb"};
        for (int i = 0; i < 4; ++i)
            if (found[i] == -1) warn(msg::kFieldNotFound, names[i]);
    } else {
        read = readAsciiVertices(header, columns, paint, shift, lines, source, *layer);
    }
    layer->width = static_cast<std::uint32_t>(layer->points.size());
    layer->height = 1;
    layer->is_dense = true;

    LayerFacts facts = factsOf(header, file);
    facts.pointsRead = static_cast<std::int64_t>(read);
    for (int a = 0; a < 3; ++a) facts.shift[a] = shift[static_cast<std::size_t>(a)];
    result.pointsRead = static_cast<int>(read);
    result.cloud = withFacts(std::move(layer), std::move(facts));
    pcl::getMinMax3D(*result.cloud, result.minimum, result.maximum);
    say(msg::kPointsRead, result.pointsRead);
    return result;
}

PlyLayerRead readPlyLayer(const char* path, std::string_view tagPath, bool multiLayer, const Shift& shift) {
    // The one open of the file: the header and the data are read through it.
    platform::InputFile file(path);
    return readPlyLayer(file, path, tagPath, multiLayer, shift);
}

bool readFirstVertex(platform::ByteSource& source, double xyz[3]) {
    LineReader lines(source);
    PlyHeaderParser parser;
    readHeader(lines, parser, false);
    const PlyHeader& header = parser.header();
    const std::size_t vertexIndex = header.vertexIndex();
    if (vertexIndex == std::string::npos || header.elements[vertexIndex].count == 0) return false;
    const bool binaryData = header.dataFormat() != PlyFormat::ascii;
    const PlyColumns columns = findColumns(header.vertexElement(), binaryData);
    if (binaryData) return readFirstBinaryVertex(header, columns, lines.remainder(), lines.consumed(), source, xyz);
    skipLinesBeforeVertices(header, vertexIndex, lines);
    std::string_view line;
    if (!lines.next(line)) return false;
    AsciiVertexPlan(&header.elements[vertexIndex], columns, LayerPaint{}).coordinates(line, xyz);
    return true;
}

bool readFirstVertex(const char* path, double xyz[3]) {
    platform::InputFile file(path);
    return readFirstVertex(file, xyz);
}

}  // namespace ornapcl

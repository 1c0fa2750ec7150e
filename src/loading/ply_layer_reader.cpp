#include "loading/ply_layer_reader.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "loading/ascii_chunks.h"
#include "loading/layer_box.h"
#include "loading/layer_facts.h"
#include "loading/layer_tags.h"
#include "loading/ply_ascii_data.h"
#include "loading/ply_binary_data.h"
#include "loading/ply_columns.h"
#include "loading/ply_header.h"
#include "loading/ply_values.h"
#include "platform/input_file.h"
#include "platform/messages.h"
#include "platform/parallel_steps.h"
#include "platform/work_pool.h"
#include "text/line_reader.h"
#include "text/messages_es.h"
#include "text/saturating.h"

namespace ornapcl {
namespace {

LayerFacts factsOf(const PlyHeader& header, const char* file) {
    LayerFacts facts;
    facts.file = file ? file : "";
    switch (header.format) {
        case PlyFormat::ascii: facts.format = TORVEN_PCL::LayerFormat::ascii; break;
        case PlyFormat::binaryLittleEndian: facts.format = TORVEN_PCL::LayerFormat::binaryLittleEndian; break;
        case PlyFormat::binaryBigEndian: facts.format = TORVEN_PCL::LayerFormat::binaryBigEndian; break;
        case PlyFormat::unknown: break;
    }
    const PlyVertices vertices = header.vertices();
    facts.declaredVertices = static_cast<std::int64_t>(std::min<std::uint64_t>(vertices.count, INT64_MAX));
    if (const PlyElement* vertex = vertices.layout) {
        facts.properties.reserve(vertex->properties.size());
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
void skipLinesBeforeVertices(const PlyHeader& header, const PlyVertices& vertices, LineReader& lines) {
    std::uint64_t before = 0;
    for (std::size_t i = 0; i < vertices.first; ++i) before = saturatingAdd(before, header.elements[i].count);
    std::string_view line;
    for (std::uint64_t i = 0; i < before && lines.next(line); ++i) {}
}

// Default points stand in for the missing lines of a cut-off ASCII file, at
// most max(2^20, the data's stored bytes / 32) of them: the memory they take
// never exceeds max(32 MiB, the data's own size), whatever count the header
// declares.
constexpr std::uint64_t kFewestStandIns = std::uint64_t{1} << 20;

struct AsciiVertices {
    std::uint64_t read = 0;
    std::uint64_t cutColumns = 0;  // lines cut at LineReader::kMaxLine before a column read
};

// The vertex lines of an ASCII file, one point each, after the lines of the
// elements declared before them; then the stand-ins for its missing lines.
AsciiVertices readAsciiVertices(const PlyHeader& header, const PlyColumns& columns, const LayerPaint& paint,
                                const Shift& shift, LineReader& lines, const platform::ByteSource& source,
                                const DataReading& reading, Cloud& layer, LayerBox& box) {
    AsciiVertices result;
    const PlyVertices vertices = header.vertices();
    if (!vertices.layout) return result;
    skipLinesBeforeVertices(header, vertices, lines);
    std::string_view line;
    const std::uint64_t declared = std::min<std::uint64_t>(vertices.count, INT32_MAX);
    // Every line is at least one byte, so the bytes stored after this point bound the lines.
    const std::uint64_t stored = source.storedBytes() > lines.consumed() ? source.storedBytes() - lines.consumed() : 0;
    const AsciiVertexPlan plan(vertices.layout, columns, paint, shift);
    auto& points = layer.points;
    points.reserve(static_cast<std::size_t>(std::min(declared, stored)));
    std::uint64_t& read = result.read;
    AsciiChunks chunks;
    if (reading.pool && source.readsAt() && declared > 0) {
        lines.remainder();  // the tail of a line cut short, passed over
        chunks = {lines.consumed(), source.size(), reading.chunkBytes};
    }
    if (chunks.count() > 1) {
        const AsciiChunksRead chunked = readAsciiChunks(source, chunks, plan, declared, *reading.pool, points, box);
        read = chunked.lines;
        result.cutColumns = chunked.cutColumns;
    }
    while (chunks.count() <= 1 && read < declared) {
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
                box.add(points.back());
                p = lineEnd + 1;
                ++read;
            }
            lines.consume(static_cast<std::size_t>(p - block.data()));
            if (read == declared) break;
        }
        if (!lines.next(line)) break;
        const bool columnsBeforeEnd = plan.parse(line, points.emplace_back());
        box.add(points.back());
        if (lines.lastLineCut() && !columnsBeforeEnd) ++result.cutColumns;
        ++read;
    }
    const std::uint64_t standIns =
        std::min(declared - read, std::max(kFewestStandIns, stored / std::uint64_t{sizeof(pcl::PointXYZRGB)}));
    points.resize(static_cast<std::size_t>(read + standIns));
    if (standIns > 0) box.add(pcl::PointXYZRGB());
    return result;
}

std::string cutLinesProblem(std::uint64_t lines) {
    return std::to_string(lines) + (lines == 1 ? " vertex line is" : " vertex lines are") +
           " longer than the 1 MiB a line is read to, and columns read lie past it: they read as 0";
}

// `unopened`: why the file behind `source` did not open, for its facts; empty when it did.
PlyLayerRead readLayer(platform::ByteSource& source, const char* file, std::string_view tagPath, bool multiLayer,
                       const Shift& shift, const DataReading& reading, const std::string& unopened) {
    PlyLayerRead result;
    LineReader lines(source);
    PlyHeaderParser parser;
    readHeader(lines, parser, true);
    const PlyHeader& header = parser.header();
    const bool binaryData = header.dataFormat() != PlyFormat::ascii;
    const PlyColumns columns = findColumns(header.vertexElement(), binaryData);
    LayerPaint paint{columns.colour != ColourSource::none, columns.intensity != -1};
    result.binary = header.binaryMark;
    result.untagged = applyLayerTags(tagPath, multiLayer, binaryData, paint);

    LayerFacts facts = factsOf(header, file);
    facts.intensityProperty = columns.intensity;
    auto layer = std::make_unique<Cloud>();
    std::uint64_t read = 0;
    LayerBox box;
    if (binaryData) {
        const std::string_view head = lines.remainder();
        read = readBinaryVertices(header, columns, paint, head, lines.consumed(), source, *layer, box, shift, reading);
        facts.error = header.binaryRecordProblem();
        // What PCL's conversion says of each field of the point type the file does not supply.
        const int found[4] = {columns.x, columns.y, columns.z, columns.colour == ColourSource::none ? -1 : 0};
        const char* const names[4] = {"x", "y", "z", "rgb"};
        for (int i = 0; i < 4; ++i)
            if (found[i] == -1) warn(msg::kFieldNotFound, names[i]);
    } else {
        const AsciiVertices ascii =
            readAsciiVertices(header, columns, paint, shift, lines, source, reading, *layer, box);
        read = ascii.read;
        if (ascii.cutColumns > 0) facts.error = cutLinesProblem(ascii.cutColumns);
    }
    if (!unopened.empty()) facts.error = "the file cannot be opened: " + unopened;
    if (columns.intensityRaw && paint.showsIntensity()) greysOverTheirRange(layer->points.data(), read);
    layer->width = static_cast<std::uint32_t>(layer->points.size());
    layer->height = 1;
    layer->is_dense = true;

    facts.pointsRead = static_cast<std::int64_t>(read);
    for (int a = 0; a < 3; ++a) facts.shift[a] = shift[static_cast<std::size_t>(a)];
    facts.hasBox = box.finiteCorners(facts.low, facts.high);
    box.corners(result.minimum.data, result.maximum.data);
    result.pointsRead = static_cast<int>(read);
    result.cloud = withFacts(std::move(layer), std::move(facts));
    say(msg::kPointsRead, result.pointsRead);
    return result;
}

}  // namespace

PlyLayerRead readPlyLayer(platform::ByteSource& source, const char* file, std::string_view tagPath, bool multiLayer,
                          const Shift& shift, const DataReading& reading) {
    return readLayer(source, file, tagPath, multiLayer, shift, reading, {});
}

PlyLayerRead readPlyLayer(const char* path, std::string_view tagPath, bool multiLayer, const Shift& shift,
                          const DataReading& reading) {
    // The one open of the file: the header and the data are read through it.
    platform::InputFile file(path);
    // The layer is empty like that of a file that does not open, but not for the same reason.
    if (file.error() == EMFILE || file.error() == ENFILE) say(msg::kNoDescriptorLeft, std::string(tagPath).c_str());
    return readLayer(file, path, tagPath, multiLayer, shift, reading,
                     file.isOpen() ? std::string() : platform::unreadableReason(path, file.error()));
}

PlyLayerRead readLayerFile(const char* path, bool multiLayer) {
    const unsigned threads = stepThreads(SIZE_MAX, 0);
    std::optional<WorkPool> pool;
    if (threads > 1) pool.emplace(threads);
    DataReading reading;
    reading.pool = pool ? &*pool : nullptr;
    return readPlyLayer(path, path, multiLayer, {}, reading);
}

bool readFirstVertex(platform::ByteSource& source, double xyz[3]) {
    LineReader lines(source);
    PlyHeaderParser parser;
    readHeader(lines, parser, false);
    const PlyHeader& header = parser.header();
    const PlyVertices vertices = header.vertices();
    if (!vertices.layout || vertices.count == 0) return false;
    const bool binaryData = header.dataFormat() != PlyFormat::ascii;
    const PlyColumns columns = findColumns(vertices.layout, binaryData);
    if (binaryData) return readFirstBinaryVertex(header, columns, lines.remainder(), lines.consumed(), source, xyz);
    skipLinesBeforeVertices(header, vertices, lines);
    std::string_view line;
    if (!lines.next(line)) return false;
    AsciiVertexPlan(vertices.layout, columns, LayerPaint{}).coordinates(line, xyz);
    return true;
}

bool readFirstVertex(const char* path, double xyz[3]) {
    platform::InputFile file(path);
    return readFirstVertex(file, xyz);
}

}  // namespace ornapcl

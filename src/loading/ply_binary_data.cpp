#include "loading/ply_binary_data.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "loading/ply_values.h"
#include "platform/work_pool.h"
#include "text/number_parse.h"
#include "text/saturating.h"

namespace ornapcl {
namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr bool kHostBigEndian =
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    true;
#else
    false;
#endif

// The bytes after the header: what the header scan read ahead, then the
// source, in blocks. Nothing here is sized by a count from the file: the
// buffer starts at the size of the data (at most a block) and grows only to
// hold one whole record.
class BlockInput {
public:
    BlockInput(std::string_view head, std::uint64_t offset, platform::ByteSource& source) : source_(source) {
        const std::uint64_t rest = source.size() > offset ? source.size() - offset : 0;
        capacity_ = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, rest + 1));
        capacity_ = std::max(capacity_, head.size());
        buffer_.reset(new char[capacity_]);
        if (!head.empty()) std::memcpy(buffer_.get(), head.data(), head.size());
        end_ = head.size();
    }
    const char* data() const { return buffer_.get() + begin_; }
    std::size_t available() const { return end_ - begin_; }
    void advance(std::size_t n) { begin_ += n; }
    // At least `n` bytes at data(); false when the data ends first.
    bool ensure(std::size_t n) {
        while (end_ - begin_ < n)
            if (!refill()) return false;
        return true;
    }
    // Keeps the unread bytes and reads more after them; false when nothing more came.
    bool refill() {
        if (begin_ > 0) {
            std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (end_ == capacity_) {
            // Unread bytes fill the buffer: one record is larger than it.
            std::unique_ptr<char[]> larger(new char[capacity_ * 2]);
            std::memcpy(larger.get(), buffer_.get(), end_);
            buffer_ = std::move(larger);
            capacity_ *= 2;
        }
        const std::size_t got = source_.read(buffer_.get() + end_, capacity_ - end_);
        end_ += got;
        return got > 0;
    }
    // Passes over `n` bytes; false when the data ends first.
    bool skip(std::uint64_t n) {
        while (n > available()) {
            n -= available();
            begin_ = end_ = 0;
            if (!refill()) return false;
        }
        advance(static_cast<std::size_t>(n));
        return true;
    }

private:
    platform::ByteSource& source_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

template <typename T, bool Swap>
T load(const char* p) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, p, sizeof bytes);
    if (Swap) std::reverse(bytes, bytes + sizeof bytes);
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <bool Swap>
double loadNumber(PlyType type, const char* p) {
    switch (type) {
        case PlyType::int8: return load<std::int8_t, Swap>(p);
        case PlyType::uint8: return load<std::uint8_t, Swap>(p);
        case PlyType::int16: return load<std::int16_t, Swap>(p);
        case PlyType::uint16: return load<std::uint16_t, Swap>(p);
        case PlyType::int32: return load<std::int32_t, Swap>(p);
        case PlyType::uint32: return load<std::uint32_t, Swap>(p);
        case PlyType::int64: return static_cast<double>(load<std::int64_t, Swap>(p));
        case PlyType::uint64: return static_cast<double>(load<std::uint64_t, Swap>(p));
        case PlyType::float32: return load<float, Swap>(p);
        case PlyType::float64: return load<double, Swap>(p);
        case PlyType::none: break;
    }
    return 0.0;
}

// Any type to float: floats as they are, doubles rounded (beyond the float
// range, infinite), integers rounded.
template <bool Swap>
float loadFloat(PlyType type, const char* p) {
    if (type == PlyType::float32) return load<float, Swap>(p);
    return narrowToFloat(loadNumber<Swap>(type, p));
}

template <bool Swap>
std::uint8_t loadChannel(PlyType type, const char* p) {
    if (type == PlyType::uint8) return static_cast<std::uint8_t>(*p);
    return channelByte(loadNumber<Swap>(type, p));
}

template <bool Swap>
std::uint8_t loadGrey(PlyType type, const char* p) {
    return greyByte(loadFloat<Swap>(type, p));
}

std::uint64_t countValue(PlyType type, const char* p, bool swap, bool& negative) {
    const double v = swap ? loadNumber<true>(type, p) : loadNumber<false>(type, p);
    negative = v < 0;
    // A 64-bit count near its top rounds to 2^64, which no uint64_t holds.
    if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return negative ? 0 : static_cast<std::uint64_t>(v);
}

// Walks one record of an element with lists, calling `scalar(index, bytes)`
// for each scalar property; false when the record is incomplete or a list
// count is negative.
template <typename Scalar>
bool walkRecord(const PlyElement& e, bool swap, BlockInput& in, Scalar scalar) {
    for (std::size_t i = 0; i < e.properties.size(); ++i) {
        const PlyProperty& p = e.properties[i];
        if (!p.list) {
            const unsigned size = plyTypeSize(p.type);
            if (!in.ensure(size)) return false;
            scalar(i, in.data());
            in.advance(size);
            continue;
        }
        const unsigned countSize = plyTypeSize(p.countType);
        if (!in.ensure(countSize)) return false;
        bool negative = false;
        const std::uint64_t count = countValue(p.countType, in.data(), swap, negative);
        if (negative) return false;
        in.advance(countSize);
        if (!in.skip(saturatingMul(count, plyTypeSize(p.type)))) return false;
    }
    return true;
}

bool skipElement(const PlyElement& e, bool swap, BlockInput& in) {
    if (!e.decodable) return false;
    if (!e.hasList) return in.skip(saturatingMul(e.count, e.fixedBytes));
    for (std::uint64_t record = 0; record < e.count; ++record)
        if (!walkRecord(e, swap, in, [](std::size_t, const char*) {})) return false;
    return true;
}

// Where a point's values lie in a record, and what to make of them.
struct Field {
    std::uint64_t offset = 0;
    PlyType type = PlyType::none;
    bool present = false;
};

enum class Paint : unsigned char { colour, grey, heldGrey, plain };

struct VertexLayout {
    Field axis[3];
    Field red, green, blue, packed, alpha, intensity;
    Paint paint = Paint::plain;
    bool triple = false;
    std::uint8_t alphaDefault = 255;  // when no alpha field gives it
    Shift shift{};
    bool shifted[3] = {false, false, false};  // the axes whose shift is not 0

    VertexLayout(const PlyElement& vertex, const PlyColumns& c, const LayerPaint& shown, const Shift& by) : shift(by) {
        for (int a = 0; a < 3; ++a) shifted[a] = shift[static_cast<std::size_t>(a)] != 0.0;
        const auto field = [&vertex](int index) {
            Field f;
            if (index < 0) return f;
            const PlyProperty& p = vertex.properties[static_cast<std::size_t>(index)];
            f.offset = p.offset;
            f.type = p.type;
            f.present = true;
            return f;
        };
        axis[0] = field(c.x);
        axis[1] = field(c.y);
        axis[2] = field(c.z);
        triple = c.colour == ColourSource::triple;
        if (triple) {
            red = field(c.red);
            green = field(c.green);
            blue = field(c.blue);
            alpha = field(c.alpha);
            // PCL packs a uchar red into its colour field with a zero top byte.
            if (red.type == PlyType::uint8) alphaDefault = 0;
        } else if (c.colour == ColourSource::packed) {
            packed = field(c.packed);
        }
        intensity = field(c.intensity);
        if (shown.colour && c.colour != ColourSource::none) paint = Paint::colour;
        else if (shown.intensity && intensity.present) paint = c.intensityRaw ? Paint::heldGrey : Paint::grey;
    }
};

// One point from a record whose fields are `at(field)` bytes.
template <bool Swap, typename At>
pcl::PointXYZRGB makePoint(const VertexLayout& l, At at) {
    pcl::PointXYZRGB point;
    float* const xyz[3] = {&point.x, &point.y, &point.z};
    for (int axis = 0; axis < 3; ++axis) {
        const Field& f = l.axis[axis];
        // An axis the file does not declare is 0 before the shift, as in ASCII.
        if (l.shifted[axis])
            *xyz[axis] = narrowToFloat((f.present ? loadNumber<Swap>(f.type, at(f)) : 0.0) -
                                       l.shift[static_cast<std::size_t>(axis)]);
        else if (f.present) *xyz[axis] = loadFloat<Swap>(f.type, at(f));
    }
    std::uint32_t packed = 0;
    if (l.packed.present) packed = load<std::uint32_t, Swap>(at(l.packed));
    if (l.triple) point.a = l.alpha.present ? static_cast<std::uint8_t>(*at(l.alpha)) : l.alphaDefault;
    else if (l.packed.present) point.a = static_cast<std::uint8_t>(packed >> 24);
    switch (l.paint) {
        case Paint::colour:
            if (l.triple) {
                point.r = loadChannel<Swap>(l.red.type, at(l.red));
                point.g = loadChannel<Swap>(l.green.type, at(l.green));
                point.b = loadChannel<Swap>(l.blue.type, at(l.blue));
            } else {
                point.r = static_cast<std::uint8_t>(packed >> 16);
                point.g = static_cast<std::uint8_t>(packed >> 8);
                point.b = static_cast<std::uint8_t>(packed);
            }
            break;
        case Paint::grey: point.r = point.g = point.b = loadGrey<Swap>(l.intensity.type, at(l.intensity)); break;
        case Paint::heldGrey: holdIntensity(loadFloat<Swap>(l.intensity.type, at(l.intensity)), point); break;
        case Paint::plain: point.r = point.g = point.b = 128; break;
    }
    return point;
}

// How a plain layout's float coordinates take the shift.
enum class PlainShift : unsigned char {
    none,      // copied as they are
    inFloat,   // every axis's shift is a float: f - s in float
    inDouble,  // else float(double(f) - s)
};

// The layouts nearly every file has, float coordinates and uchar colours in
// the host's byte order, copied without conversions.
struct PlainLayout {
    bool usable = false;
    PlainShift shifting = PlainShift::none;
    Shift shift{};
    float floatShift[3] = {0.0f, 0.0f, 0.0f};
    std::size_t x = 0, y = 0, z = 0, r = 0, g = 0, b = 0;
    bool colour = false;  // copy r, g, b; else grey 128
    int alphaAt = -1;     // offset of the alpha byte; -1: alphaValue
    std::uint8_t alphaValue = 255;

    PlainLayout(const VertexLayout& l, bool swap) {
        for (const Field& f : l.axis)
            if (!f.present || f.type != PlyType::float32) return;
        if (swap || l.packed.present || l.paint == Paint::grey || l.paint == Paint::heldGrey) return;
        colour = l.paint == Paint::colour;
        if (l.triple) {
            for (const Field* f : {&l.red, &l.green, &l.blue})
                if (f->type != PlyType::uint8) return;
            r = static_cast<std::size_t>(l.red.offset);
            g = static_cast<std::size_t>(l.green.offset);
            b = static_cast<std::size_t>(l.blue.offset);
            if (l.alpha.present) alphaAt = static_cast<int>(l.alpha.offset);
            alphaValue = l.alphaDefault;
        }
        x = static_cast<std::size_t>(l.axis[0].offset);
        y = static_cast<std::size_t>(l.axis[1].offset);
        z = static_cast<std::size_t>(l.axis[2].offset);
        shift = l.shift;
        bool floats = true;
        for (int a = 0; a < 3; ++a) {
            floatShift[a] = static_cast<float>(shift[static_cast<std::size_t>(a)]);
            floats = floats && static_cast<double>(floatShift[a]) == shift[static_cast<std::size_t>(a)];
        }
        if (l.shifted[0] || l.shifted[1] || l.shifted[2])
            shifting = floats ? PlainShift::inFloat : PlainShift::inDouble;
        usable = true;
    }

    // Under a shift an axis whose shift is 0 keeps its float (a signalling NaN
    // quieted). With a float shift, the float difference is the double one
    // narrowed: two floats whose exponents lie 28 or fewer apart have an exact
    // difference in double, and farther apart both round to the larger one.
    // It runs at the speed of the copy; the double one cost a fifth of a read.
    template <PlainShift Shifting>
    void fill(const char* record, pcl::PointXYZRGB& p) const {
        float c[3];
        std::memcpy(&c[0], record + x, 4);
        std::memcpy(&c[1], record + y, 4);
        std::memcpy(&c[2], record + z, 4);
        for (int a = 0; a < 3; ++a) {
            if (Shifting == PlainShift::inFloat) c[a] -= floatShift[a];
            if (Shifting == PlainShift::inDouble)
                c[a] = narrowToFloat(static_cast<double>(c[a]) - shift[static_cast<std::size_t>(a)]);
        }
        p.x = c[0];
        p.y = c[1];
        p.z = c[2];
        if (colour) {
            p.r = static_cast<std::uint8_t>(record[r]);
            p.g = static_cast<std::uint8_t>(record[g]);
            p.b = static_cast<std::uint8_t>(record[b]);
        } else {
            p.r = p.g = p.b = 128;
        }
        p.a = alphaAt >= 0 ? static_cast<std::uint8_t>(record[alphaAt]) : alphaValue;
    }
};

// `count` whole records from `record` into `out`, and into `box`.
template <bool Swap>
void decodeRecords(const VertexLayout& l, const PlainLayout& plain, const char* record, std::size_t count,
                   std::size_t recordBytes, pcl::PointXYZRGB* out, LayerBox& box) {
    LayerBox local;  // in registers for the loop
    if (plain.usable && plain.shifting == PlainShift::inFloat) {
        for (std::size_t i = 0; i < count; ++i, record += recordBytes) {
            plain.fill<PlainShift::inFloat>(record, out[i]);
            local.add(out[i]);
        }
    } else if (plain.usable && plain.shifting == PlainShift::inDouble) {
        for (std::size_t i = 0; i < count; ++i, record += recordBytes) {
            plain.fill<PlainShift::inDouble>(record, out[i]);
            local.add(out[i]);
        }
    } else if (plain.usable) {
        for (std::size_t i = 0; i < count; ++i, record += recordBytes) {
            plain.fill<PlainShift::none>(record, out[i]);
            local.add(out[i]);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i, record += recordBytes) {
            out[i] = makePoint<Swap>(l, [record](const Field& f) { return record + f.offset; });
            local.add(out[i]);
        }
    }
    box.add(local);
}

template <bool Swap>
std::uint64_t readFixed(const VertexLayout& l, std::uint64_t records, std::size_t recordBytes, BlockInput& in,
                        Cloud::VectorType& points, LayerBox& box) {
    const PlainLayout plain(l, Swap);
    std::uint64_t done = 0;
    while (done < records) {
        std::size_t whole = in.available() / recordBytes;
        if (whole == 0) {
            if (!in.refill()) break;
            continue;
        }
        whole = static_cast<std::size_t>(std::min<std::uint64_t>(whole, records - done));
        // A block of points at a time, filled in place.
        const std::size_t first = points.size();
        points.resize(first + whole);
        decodeRecords<Swap>(l, plain, in.data(), whole, recordBytes, points.data() + first, box);
        in.advance(whole * recordBytes);
        done += whole;
    }
    return done;
}

template <bool Swap>
std::uint64_t readWithLists(const PlyElement& vertex, const VertexLayout& l, std::uint64_t records, BlockInput& in,
                            Cloud::VectorType& points, LayerBox& box) {
    // The scalar values of one record, copied out as the walk passes them.
    std::vector<char> values(vertex.fixedBytes);
    std::uint64_t done = 0;
    for (; done < records; ++done) {
        const bool whole = walkRecord(vertex, Swap, in, [&](std::size_t i, const char* bytes) {
            const PlyProperty& p = vertex.properties[i];
            std::memcpy(values.data() + p.offset, bytes, plyTypeSize(p.type));
        });
        if (!whole) break;
        points.push_back(makePoint<Swap>(l, [&values](const Field& f) { return values.data() + f.offset; }));
        box.add(points.back());
    }
    return done;
}

// The vertex records of a file whose elements up to the vertices have records
// of a fixed size, read by offset in chunks of whole records on the threads
// of `pool`: `records` of `recordBytes` from byte `start` of the file.
template <bool Swap>
std::uint64_t readFixedInChunks(const VertexLayout& l, std::uint64_t start, std::uint64_t records,
                                std::size_t recordBytes, std::size_t chunkBytes, const platform::ByteSource& source,
                                WorkPool& pool, Cloud::VectorType& points, LayerBox& box) {
    const PlainLayout plain(l, Swap);
    const std::uint64_t perChunk = std::max<std::size_t>(1, chunkBytes / recordBytes);
    const std::size_t first = points.size();
    ChunkedLayer layer(points, records, pool.threads());
    Shelf<ChunkBytes> buffers;
    pool.run(static_cast<std::size_t>((records - 1) / perChunk + 1), [&](std::size_t chunk) {
        try {
            std::unique_ptr<ChunkPoints> staged = layer.begin(chunk);
            if (!staged) return;
            const std::uint64_t from = chunk * perChunk;
            const auto count = static_cast<std::size_t>(std::min(perChunk, records - from));
            {
                const Lent<ChunkBytes> buffer(buffers);
                char* const bytes = buffer->reserve(count * recordBytes);
                // A file cut short since it was opened ends the layer at its last whole record.
                const std::size_t whole =
                    source.readAt(start + from * recordBytes, bytes, count * recordBytes) / recordBytes;
                layer.count(chunk, whole, whole < count);
                staged->points.resize(whole);
                staged->box = LayerBox();
                decodeRecords<Swap>(l, plain, bytes, whole, recordBytes, staged->points.data(), staged->box);
            }
            layer.handOver(chunk, std::move(staged));
        } catch (...) {
            layer.stop();
            throw;
        }
    });
    box.add(layer.box());
    return points.size() - first;
}

// Where the vertex records start when every element before them has records
// of a fixed size, the header ending at `offset`; false when one has lists or
// cannot be decoded.
bool fixedVertexStart(const PlyHeader& header, const PlyVertices& vertices, std::uint64_t offset,
                      std::uint64_t& start) {
    start = offset;
    for (std::size_t i = 0; i < vertices.first; ++i) {
        const PlyElement& e = header.elements[i];
        if (!e.decodable || e.hasList) return false;
        start = saturatingAdd(start, saturatingMul(e.count, e.fixedBytes));
    }
    return true;
}

}  // namespace

std::uint64_t readBinaryVertices(const PlyHeader& header, const PlyColumns& columns, const LayerPaint& paint,
                                 std::string_view head, std::uint64_t offset, platform::ByteSource& source,
                                 Cloud& layer, LayerBox& box, const Shift& shift, const DataReading& reading) {
    const PlyVertices vertices = header.vertices();
    if (!vertices.layout) return 0;
    const bool swap = (header.dataFormat() == PlyFormat::binaryBigEndian) != kHostBigEndian;
    const PlyElement& vertex = *vertices.layout;
    std::uint64_t records = std::min<std::uint64_t>(vertices.count, INT32_MAX);
    auto& points = layer.points;
    // Room for the records the file's stored bytes can hold, so that a layer
    // read in full is allocated once; more data still grows it.
    const std::uint64_t stored = source.storedBytes() > offset ? source.storedBytes() - offset : 0;
    const auto reserveRecords = [&] {
        points.reserve(points.size() + static_cast<std::size_t>(std::min(records, stored / vertex.fixedBytes)));
    };
    std::uint64_t start = 0;
    if (reading.pool && source.readsAt() && vertex.decodable && !vertex.hasList && vertex.fixedBytes > 0 &&
        fixedVertexStart(header, vertices, offset, start) && start < source.size()) {
        // The records the file held when opened, if there are chunks enough to share.
        const std::uint64_t held = std::min(records, (source.size() - start) / vertex.fixedBytes);
        if (held * vertex.fixedBytes > reading.chunkBytes) {
            const VertexLayout layout(vertex, columns, paint, shift);
            const auto recordBytes = static_cast<std::size_t>(vertex.fixedBytes);
            reserveRecords();
            return swap ? readFixedInChunks<true>(layout, start, held, recordBytes, reading.chunkBytes, source,
                                                  *reading.pool, points, box)
                        : readFixedInChunks<false>(layout, start, held, recordBytes, reading.chunkBytes, source,
                                                   *reading.pool, points, box);
        }
    }
    BlockInput in(head, offset, source);
    for (std::size_t i = 0; i < vertices.first; ++i)
        if (!skipElement(header.elements[i], swap, in)) return 0;
    if (!vertex.decodable) return 0;
    const VertexLayout layout(vertex, columns, paint, shift);
    if (vertex.fixedBytes == 0) {
        // Records of no bytes: nothing can be missing, but a count alone never
        // sizes memory: at most one point per byte the file holds.
        records = std::min(records, source.storedBytes());
        points.reserve(points.size() + static_cast<std::size_t>(records));
        for (std::uint64_t i = 0; i < records; ++i) {
            points.push_back(makePoint<false>(layout, [](const Field&) { return static_cast<const char*>(nullptr); }));
            box.add(points.back());
        }
        return records;
    }
    reserveRecords();
    if (!vertex.hasList)
        return swap ? readFixed<true>(layout, records, static_cast<std::size_t>(vertex.fixedBytes), in, points, box)
                    : readFixed<false>(layout, records, static_cast<std::size_t>(vertex.fixedBytes), in, points, box);
    return swap ? readWithLists<true>(vertex, layout, records, in, points, box)
                : readWithLists<false>(vertex, layout, records, in, points, box);
}

bool readFirstBinaryVertex(const PlyHeader& header, const PlyColumns& columns, std::string_view head,
                           std::uint64_t offset, platform::ByteSource& source, double xyz[3]) {
    const PlyVertices vertices = header.vertices();
    if (!vertices.layout || vertices.count == 0) return false;
    const PlyElement& vertex = *vertices.layout;
    if (!vertex.decodable) return false;
    const bool swap = (header.dataFormat() == PlyFormat::binaryBigEndian) != kHostBigEndian;
    BlockInput in(head, offset, source);
    for (std::size_t i = 0; i < vertices.first; ++i)
        if (!skipElement(header.elements[i], swap, in)) return false;
    std::vector<char> values(vertex.fixedBytes);
    const bool whole = walkRecord(vertex, swap, in, [&](std::size_t i, const char* bytes) {
        const PlyProperty& p = vertex.properties[i];
        std::memcpy(values.data() + p.offset, bytes, plyTypeSize(p.type));
    });
    if (!whole) return false;
    const int axes[3] = {columns.x, columns.y, columns.z};
    for (int a = 0; a < 3; ++a) {
        xyz[a] = 0.0;
        if (axes[a] < 0) continue;
        const PlyProperty& p = vertex.properties[static_cast<std::size_t>(axes[a])];
        const char* at = values.data() + p.offset;
        xyz[a] = swap ? loadNumber<true>(p.type, at) : loadNumber<false>(p.type, at);
    }
    return true;
}

}  // namespace ornapcl

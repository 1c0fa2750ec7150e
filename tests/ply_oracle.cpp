#include "ply_oracle.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include <pcl/io/ply_io.h>

#include "ply_builder.h"

namespace orna::oracle {
namespace {

struct Type {
    const char* name;
    const char* sizedName;
    unsigned size;
    bool integer;
    double low, high;  // the values drawn
};

const Type kTypes[] = {
    {"char", "int8", 1, true, -128, 127},
    {"uchar", "uint8", 1, true, 0, 255},
    {"short", "int16", 2, true, -32768, 32767},
    {"ushort", "uint16", 2, true, 0, 65535},
    {"int", "int32", 4, true, -2147483648.0, 2147483647.0},
    {"uint", "uint32", 4, true, 0, 4294967295.0},
    {"float", "float32", 4, false, -1000, 1000},
    {"double", "float64", 8, false, -100000, 100000},
};

const Type* typeNamed(const std::string& name) {
    for (const Type& t : kTypes)
        if (name == t.name || name == t.sizedName) return &t;
    return nullptr;
}

bool isFloat32(const Type* t) { return t && t->size == 4 && !t->integer; }
bool isUint8(const Type* t) { return t && t->size == 1 && t->integer && t->low == 0; }

struct Property {
    std::string name;
    const Type* type = nullptr;   // scalar type, or list item type
    const Type* count = nullptr;  // list count type; null for a scalar
};

Property parseProperty(const std::string& text) {
    std::istringstream words(text);
    std::string first;
    words >> first;
    Property p;
    if (first == "list") {
        std::string count, item;
        words >> count >> item >> p.name;
        p.count = typeNamed(count);
        p.type = typeNamed(item);
    } else {
        p.type = typeNamed(first);
        words >> p.name;
    }
    return p;
}

struct ElementSpec {
    std::string name;
    std::uint64_t count = 0;
    std::vector<Property> properties;
};

std::vector<ElementSpec> parseElements(const std::vector<std::string>& lines) {
    std::vector<ElementSpec> elements;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "element") {
            ElementSpec e;
            words >> e.name >> e.count;
            elements.push_back(e);
        } else if (keyword == "property" && !elements.empty()) {
            elements.back().properties.push_back(parseProperty(line.substr(9)));
        }
    }
    return elements;
}

// Draws each record's values; the builder encodes them.
class Writer {
public:
    explicit Writer(std::uint32_t seed) : random_(seed) {}
    double draw(const Type& t, bool intensity) {
        if (intensity && !t.integer) return std::uniform_real_distribution<double>(0.0, 1.1)(random_);
        if (t.integer) {
            const auto low = static_cast<long long>(t.low), high = static_cast<long long>(t.high);
            return static_cast<double>(std::uniform_int_distribution<long long>(low, high)(random_));
        }
        const double v = std::uniform_real_distribution<double>(t.low, t.high)(random_);
        return t.size == 4 ? static_cast<double>(static_cast<float>(v)) : v;
    }
    // One record of `element`; returns the values of its scalars (NaN for lists).
    std::vector<double> record(const std::string& element, const std::vector<Property>& properties, unsigned listLength,
                               orna::test::PlyBuilder& file) {
        std::vector<double> scalars, written;
        for (const Property& p : properties) {
            if (p.count) {
                written.push_back(listLength);
                for (unsigned i = 0; i < listLength; ++i) written.push_back(draw(*p.type, false));
                scalars.push_back(std::nan(""));
            } else {
                written.push_back(draw(*p.type, p.name == "Intensity"));
                scalars.push_back(written.back());
            }
        }
        file.recordOf(element, written);
        return scalars;
    }

private:
    std::mt19937 random_;
};

// The vertex properties' roles, found by name as this library's documents tell them.
struct Roles {
    int axis[3] = {-1, -1, -1};
    int red = -1, green = -1, blue = -1, alpha = -1, packed = -1, intensity = -1;
    bool triple = false;
    bool rawIntensity = false;  // "intensity" or "scalar_Intensity" in any case, with no "Intensity"
};

bool namedRawIntensity(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "intensity" || lower == "scalar_intensity";
}

// The first 32-bit packed colour PCL matches: "rgb" as float or uint, "rgba" as uint.
int firstPacked(const std::vector<Property>& v) {
    for (std::size_t i = 0; i < v.size(); ++i) {
        const Property& p = v[i];
        if (p.count) continue;
        const bool uint32 = p.type->integer && p.type->size == 4 && p.type->low == 0;
        if ((p.name == "rgb" && (isFloat32(p.type) || uint32)) || (p.name == "rgba" && uint32))
            return static_cast<int>(i);
    }
    return -1;
}

Roles rolesOf(const std::vector<Property>& v) {
    Roles r;
    const auto first = [&v](std::initializer_list<const char*> names) {
        for (std::size_t i = 0; i < v.size(); ++i)
            for (const char* n : names)
                if (!v[i].count && v[i].name == n) return static_cast<int>(i);
        return -1;
    };
    r.axis[0] = first({"x"});
    r.axis[1] = first({"y"});
    r.axis[2] = first({"z"});
    r.red = first({"red", "diffuse_red"});
    r.green = first({"green", "diffuse_green"});
    r.blue = first({"blue", "diffuse_blue"});
    r.intensity = first({"Intensity"});
    for (std::size_t i = 0; i < v.size() && r.intensity == -1; ++i)
        if (!v[i].count && namedRawIntensity(v[i].name)) {
            r.intensity = static_cast<int>(i);
            r.rawIntensity = true;
        }
    r.packed = firstPacked(v);
    r.triple = r.red != -1 && r.green != -1 && r.blue != -1 && (r.packed == -1 || r.red < r.packed);
    if (r.triple) r.packed = -1;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (!v[i].count && v[i].name == "alpha" && isUint8(v[i].type) && r.alpha == -1) r.alpha = static_cast<int>(i);
    return r;
}

// PCL's conversion copies runs of fields whose offsets in the file and in the
// point differ alike as one block, bytes between them included: a coordinate
// or the colour can then get bytes that are not its own. True when that
// happens (the slot after z, which nothing compares, may take such bytes).
bool pclCopiesForeignBytes(const std::vector<Property>& v) {
    struct Field {
        std::string name;
        bool float32 = false, uint32 = false;
        std::size_t offset = 0;
    };
    std::vector<Field> fields;
    std::size_t offset = 0;
    for (const Property& p : v) {
        if (p.count) break;  // mapped fields never come after a list here
        const std::string& n = p.name;
        if (isUint8(p.type)) {
            if (n == "red" || n == "diffuse_red") {
                fields.push_back({"rgb", true, false, offset});
                offset += 4;
            } else if (n == "alpha") {
                for (auto f = fields.rbegin(); f != fields.rend(); ++f)
                    if (f->name == "rgb") {
                        *f = {"rgba", false, true, f->offset};
                        break;
                    }
            } else if (n == "intensity") {
                fields.push_back({n, true, false, offset});
                offset += 4;
            } else if (n != "green" && n != "blue" && n != "diffuse_green" && n != "diffuse_blue") {
                fields.push_back({n, false, false, offset});
                offset += 1;
            }
            continue;
        }
        fields.push_back({n, isFloat32(p.type), p.type->integer && p.type->size == 4 && p.type->low == 0, offset});
        offset += p.type->size;
    }
    struct Mapping {
        std::size_t serialized, inPoint, size;
    };
    std::vector<Mapping> map;
    std::size_t source[5] = {0, 0, 0, 0, 0};               // where each slot's value lies in the record
    bool mapped[5] = {false, false, false, false, false};  // x, y, z, the slot after z, colour
    static const char* const kAxes[3] = {"x", "y", "z"};
    for (int axis = 0; axis < 3; ++axis)
        for (const Field& f : fields)
            if (f.name == kAxes[axis] && f.float32) {
                map.push_back({f.offset, 4u * static_cast<std::size_t>(axis), 4});
                source[axis] = f.offset;
                mapped[axis] = true;
                break;
            }
    for (const Field& f : fields)
        if ((f.name == "rgb" && (f.float32 || f.uint32)) || (f.name == "rgba" && f.uint32)) {
            map.push_back({f.offset, 16, 4});
            source[4] = f.offset;
            mapped[4] = true;
            break;
        }
    std::sort(map.begin(), map.end(), [](const Mapping& a, const Mapping& b) { return a.serialized < b.serialized; });
    for (std::size_t i = 0; i + 1 < map.size();) {
        Mapping& a = map[i];
        const Mapping& b = map[i + 1];
        if (b.serialized - a.serialized == b.inPoint - a.inPoint) {
            a.size = b.inPoint + b.size - a.inPoint;
            map.erase(map.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
    // The runs are copied in that order, a later one over an earlier one.
    for (int slot = 0; slot < 5; ++slot) {
        if (slot == 3) continue;
        const std::size_t at = 4u * static_cast<std::size_t>(slot);
        for (auto m = map.rbegin(); m != map.rend(); ++m)
            if (m->inPoint <= at && at < m->inPoint + m->size) {
                if (!mapped[slot] || m->serialized + (at - m->inPoint) != source[slot]) return true;
                break;
            }
    }
    return false;
}

std::vector<Property> vertexProperties(const Layout& layout) {
    std::vector<Property> v;
    for (const std::string& text : layout.vertex) v.push_back(parseProperty(text));
    return v;
}

std::uint8_t lowByte(long long value) {
    return static_cast<std::uint8_t>(static_cast<unsigned long long>(value) & 0xFFu);
}

int truncated(double v) { return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int>(v) : INT_MIN; }

orna::test::PlyBuilder headerFor(const Layout& layout, std::uint32_t records) {
    orna::test::PlyBuilder file(layout.bigEndian ? orna::test::PlyEncoding::binaryBigEndian
                                                 : orna::test::PlyEncoding::binaryLittleEndian);
    for (const std::string& line : layout.before) file.line(line);
    file.element("vertex", records);
    for (const std::string& p : layout.vertex) file.property(p);
    for (const std::string& line : layout.after) file.line(line);
    return file;
}

}  // namespace

const ReadMode kReadModes[3] = {
    {"single", "/scan/layer.ply", false, Shown::colourFirst},
    {"reflectance", "/scan/layer.REFLECTANCE.ply", true, Shown::colourFirst},
    {"capture_set", "/scan/layer.ply", true, Shown::grey},
};

std::string headerText(const Layout& layout) { return headerFor(layout, 0).str(); }

Generated generate(const Layout& layout, std::uint32_t records, std::uint32_t seed) {
    Generated g;
    Writer writer(seed);
    orna::test::PlyBuilder file = headerFor(layout, records);
    for (const ElementSpec& e : parseElements(layout.before))
        for (std::uint64_t i = 0; i < e.count; ++i) writer.record(e.name, e.properties, layout.listLength, file);
    g.vertexStart = file.size();
    const std::vector<Property> vertex = vertexProperties(layout);
    for (std::uint32_t i = 0; i < records; ++i) {
        const std::size_t start = file.size();
        g.values.push_back(writer.record("vertex", vertex, layout.listLength, file));
        g.recordBytes = file.size() - start;
    }
    g.recordEnds = file.recordEnds();
    for (const ElementSpec& e : parseElements(layout.after))
        for (std::uint64_t i = 0; i < e.count; ++i) writer.record(e.name, e.properties, layout.listLength, file);
    g.bytes = file.str();
    return g;
}

bool pclIsOracle(const Layout& layout, std::uint32_t records) {
    // PCL's conversion takes the first point of an empty cloud.
    if (records == 0) return false;
    for (const ElementSpec& e : parseElements(layout.before))
        for (const Property& p : e.properties)
            if (p.count) return false;  // PCL 1.13 misplaces the vertex data after a list
    const std::vector<Property> v = vertexProperties(layout);
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!v[i].type || (v[i].count && !v[i].count->integer)) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (v[i].name == v[j].name) return false;  // PCL refuses the header
        const std::string& n = v[i].name;
        // A list named like a field of the point type becomes that field in PCL.
        if (v[i].count && (n == "x" || n == "y" || n == "z" || n == "rgb" || n == "rgba")) return false;
    }
    // Vertices that give PCL no field leave it no data, whose first byte its conversion takes.
    bool stored = false;
    for (const Property& p : v) {
        const bool uint8Count = p.count && p.count->size == 1;
        const bool int32Items = p.type->integer && p.type->size == 4;
        stored = stored || !p.count || (uint8Count && int32Items) || (p.count && p.count->size == 4);
    }
    if (!stored) return false;
    if (pclCopiesForeignBytes(v)) return false;
    // PCL sizes its buffer for every vertex before it reads the first one's
    // lists: a first record longer than all of them leaves it.
    for (const Property& p : v)
        if (p.count && records < layout.listLength) return false;
    // PCL moves the fields after a vertex list by the list's length only in its
    // record size, not in their offsets: it reads them from the list.
    bool listSeen = false;
    for (const Property& p : v) {
        listSeen = listSeen || p.count;
        static const char* const kMapped[] = {
            "x",     "y",   "z",   "red", "green", "blue", "diffuse_red", "diffuse_green", "diffuse_blue",
            "alpha", "rgb", "rgba"};
        for (const char* mapped : kMapped)
            if (listSeen && !p.count && p.name == mapped) return false;
    }
    const Roles r = rolesOf(v);
    // PCL packs a uchar red, green, blue when it reads the blue, with the red
    // and green it last read, and adds the alpha into what it packed: the
    // uchar channels must come in that order, all or none of them uchar, one
    // of each name, and an alpha only after them.
    int uchars = 0, channels = 0, each[3] = {0, 0, 0};
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::string& n = v[i].name;
        const int channel = n == "red" || n == "diffuse_red"       ? 0
                            : n == "green" || n == "diffuse_green" ? 1
                            : n == "blue" || n == "diffuse_blue"   ? 2
                                                                   : -1;
        if (channel == -1 || v[i].count) continue;
        ++channels;
        ++each[channel];
        if (isUint8(v[i].type)) ++uchars;
    }
    if (channels > 3 || (channels == 3 && (each[0] != 1 || each[1] != 1 || each[2] != 1))) return false;
    if (uchars != 0) {
        if (uchars != 3 || channels != 3 || !(r.red < r.green && r.green < r.blue)) return false;
        // Between its red and its blue PCL writes every value over the colour it is packing.
        for (int i = r.red + 1; i < r.blue; ++i)
            if (i != r.green) return false;
    }
    if (r.alpha != -1 && (uchars != 3 || r.alpha < r.blue)) return false;
    // An alpha makes PCL rename a field called "rgb" to "rgba": another property of that name may be the one.
    if (r.alpha != -1)
        for (const Property& p : v)
            if (p.name == "rgb") return false;
    // Channels of other types give PCL no colour field, so it takes a packed one declared after them.
    if (channels == 3 && uchars == 0 && firstPacked(v) != -1) return false;
    return true;
}

bool readWithPcl(const std::string& path, Cloud& cloud) {
    pcl::PLYReader reader;
    return reader.read(path, cloud) == 0;
}

Cloud expectedLayer(const Layout& layout, const Generated& file, const Cloud& pcl, Shown shown) {
    const std::vector<Property> v = vertexProperties(layout);
    const Roles r = rolesOf(v);
    const bool hasColour = r.triple || r.packed != -1;
    const bool hasIntensity = r.intensity != -1;
    // A raw intensity's range: its values as floats, the finite ones.
    float low = INFINITY, high = -INFINITY;
    if (r.rawIntensity)
        for (const std::vector<double>& values : file.values) {
            const auto f = static_cast<float>(values[static_cast<std::size_t>(r.intensity)]);
            if (std::isfinite(f)) low = std::min(low, f), high = std::max(high, f);
        }
    Cloud expected = pcl;
    for (std::size_t i = 0; i < expected.size() && i < file.values.size(); ++i) {
        pcl::PointXYZRGB& p = expected.points[i];
        const std::vector<double>& values = file.values[i];
        float* const xyz[3] = {&p.x, &p.y, &p.z};
        for (int axis = 0; axis < 3; ++axis) {
            const int k = r.axis[axis];
            if (k != -1 && !isFloat32(v[static_cast<std::size_t>(k)].type))
                *xyz[axis] = static_cast<float>(values[static_cast<std::size_t>(k)]);
        }
        if (r.triple && !isUint8(v[static_cast<std::size_t>(r.red)].type)) {
            p.r = lowByte(truncated(values[static_cast<std::size_t>(r.red)]));
            p.g = lowByte(truncated(values[static_cast<std::size_t>(r.green)]));
            p.b = lowByte(truncated(values[static_cast<std::size_t>(r.blue)]));
        }
        const bool colour = shown == Shown::colourFirst && hasColour;
        const bool intensity = shown == Shown::colourFirst && !hasColour && hasIntensity;
        if (colour) continue;
        std::uint8_t grey = 128;
        if (intensity) {
            const auto f = static_cast<float>(values[static_cast<std::size_t>(r.intensity)]);
            if (!r.rawIntensity) grey = lowByte(truncated(static_cast<double>(f) * 255.0));
            else if (low < high)
                grey = lowByte(truncated((static_cast<double>(f) - low) / (static_cast<double>(high) - low) * 255.0));
        }
        p.r = p.g = p.b = grey;
    }
    return expected;
}

std::vector<std::string> expectedWarnings(const Layout& layout, const std::vector<std::string>& pclLines) {
    const std::vector<Property> v = vertexProperties(layout);
    const Roles r = rolesOf(v);
    std::vector<std::string> expected;
    static const char* const kAxes[3] = {"x", "y", "z"};
    for (const std::string& line : pclLines) {
        if (line.rfind("Failed to find match for field '", 0) != 0) continue;
        bool read = false;
        for (int axis = 0; axis < 3; ++axis)
            if (line == std::string("Failed to find match for field '") + kAxes[axis] + "'." && r.axis[axis] != -1)
                read = true;
        if (line == "Failed to find match for field 'rgb'." && r.triple) read = true;
        if (!read) expected.push_back(line + "\n");
    }
    return expected;
}

std::string firstDifference(const Cloud& expected, const Cloud& actual) {
    if (expected.size() != actual.size())
        return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const pcl::PointXYZRGB& e = expected.points[i];
        const pcl::PointXYZRGB& a = actual.points[i];
        const float ev[3] = {e.x, e.y, e.z}, av[3] = {a.x, a.y, a.z};
        bool same = e.rgba == a.rgba;
        for (int k = 0; k < 3; ++k)
            same = same && ((std::isnan(ev[k]) && std::isnan(av[k])) || std::memcmp(&ev[k], &av[k], 4) == 0);
        if (!same) {
            std::ostringstream text;
            text.precision(9);
            text << "point " << i << ": expected (" << e.x << ", " << e.y << ", " << e.z << ") rgba " << std::hex
                 << e.rgba << std::dec << ", got (" << a.x << ", " << a.y << ", " << a.z << ") rgba " << std::hex
                 << a.rgba;
            return text.str();
        }
    }
    return "";
}

}  // namespace orna::oracle

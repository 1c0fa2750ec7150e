/*
 * Turns header lines, fed one at a time, into a PlyHeader: addLine applies the substring rules and
 * builds the echoed messages, then hands the line to describe, which splits it into words and
 * grows the element list. Properties attach to the most recently declared element, so lines must
 * arrive in file order. Once the header is read, dataFormat settles the encoding, vertices uses it
 * to locate the vertex data, and binaryRecordProblem reports the fault that describe stored in an
 * element the vertex records depend on.
 */
#include "loading/ply_header.h"

#include <limits>

#include "text/messages_es.h"
#include "text/number_parse.h"
#include "text/saturating.h"
#include "text/tokens.h"

namespace ornapcl {
namespace {

bool holds(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

bool isInteger(PlyType type) { return type != PlyType::none && type != PlyType::float32 && type != PlyType::float64; }

std::string quoted(std::string_view text) {
    std::string out = "\"";
    appendAsCString(out, text);
    return out + "\"";
}

}  // namespace

PlyType plyTypeNamed(std::string_view name) {
    static constexpr struct {
        const char* name;
        const char* sizedName;
        PlyType type;
    } kTypes[] = {{"char", "int8", PlyType::int8},        {"uchar", "uint8", PlyType::uint8},
                  {"short", "int16", PlyType::int16},     {"ushort", "uint16", PlyType::uint16},
                  {"int", "int32", PlyType::int32},       {"uint", "uint32", PlyType::uint32},
                  {"long", "int64", PlyType::int64},      {"ulong", "uint64", PlyType::uint64},
                  {"float", "float32", PlyType::float32}, {"double", "float64", PlyType::float64},
                  {"bool", "bool", PlyType::uint8}};
    for (const auto& entry : kTypes)
        if (name == entry.name || name == entry.sizedName) return entry.type;
    return PlyType::none;
}

unsigned plyTypeSize(PlyType type) {
    switch (type) {
        case PlyType::int8:
        case PlyType::uint8: return 1;
        case PlyType::int16:
        case PlyType::uint16: return 2;
        case PlyType::int32:
        case PlyType::uint32:
        case PlyType::float32: return 4;
        case PlyType::int64:
        case PlyType::uint64:
        case PlyType::float64: return 8;
        case PlyType::none: return 0;
    }
    return 0;
}

PlyFormat PlyHeader::dataFormat() const {
    if (format != PlyFormat::unknown) return format;
    if (binaryMark) return bigEndianMark ? PlyFormat::binaryBigEndian : PlyFormat::binaryLittleEndian;
    return PlyFormat::ascii;
}

// Three indexes are kept apart because repeated vertex elements may disagree. With element 0 a
// vertex of count 5 with properties and element 1 a vertex of count 8 without, first is 0, last is
// 1 and layout is 0: 8 records laid out by element 0's properties. The returned layout points into
// elements, so it holds only while that vector stays unchanged.
PlyVertices PlyHeader::vertices() const {
    constexpr std::size_t kNone = std::string::npos;
    std::size_t first = kNone, last = kNone, layout = kNone;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].name != "vertex") continue;
        if (first == kNone) first = i;
        last = i;
        if (!elements[i].properties.empty()) layout = i;
    }
    PlyVertices v;
    if (last == kNone) return v;
    // When no vertex element declares a property, the last one still serves as layout, so layout
    // is null only when there is no vertex element at all.
    if (layout == kNone) layout = last;
    v.first = dataFormat() == PlyFormat::ascii ? first : layout;
    v.layout = &elements[layout];
    v.count = elements[last].count;
    return v;
}

std::string PlyHeader::binaryRecordProblem() const {
    const PlyVertices v = vertices();
    if (!v.layout || v.count == 0) return "";  // no vertex to miss
    // Records are stored back to back, so an undecodable element ahead of the vertices hides where
    // they start; elements after them do not matter here.
    for (std::size_t i = 0; i < v.first; ++i)
        if (!elements[i].decodable) return elements[i].problem + ": the vertex records after it cannot be found";
    return v.layout->decodable ? "" : v.layout->problem + ": the vertex records cannot be read";
}

void appendAsCString(std::string& out, std::string_view text) { out.append(text.substr(0, text.find('\0'))); }

bool PlyHeaderParser::addLine(std::string_view line, std::string& messages) {
    messages.append(msg::kLineRead);
    appendAsCString(messages, line);
    if (holds(line, "end_header")) {
        header_.endFound = true;
        return true;
    }
    const std::size_t mark = line.find("format binary_");
    if (mark != std::string_view::npos && !header_.binaryMark) {
        header_.binaryMark = true;
        // The mark is 14 characters long and "big_endian" is 10, so "format binary_big_endian 1.0"
        // sets the flag and any other ending leaves it false. The match guarantees that mark + 14
        // is within the line, so substr cannot throw.
        header_.bigEndianMark = line.substr(mark + 14, 10) == "big_endian";
    }
    if (holds(line, "comment")) {
        messages.append(msg::kCommentFound);
        for (const std::string& token : dividirCadena(line, ' ')) {
            messages.push_back(' ');
            appendAsCString(messages, token);
        }
    }
    describe(line);
    return false;
}

void PlyHeaderParser::describe(std::string_view line) {
    Words words(line);
    const std::string_view keyword = words.next();
    if (keyword == "format") {
        // A name that is not recognised leaves the format unknown, so a later format line can
        // still set it; a known one is final.
        if (header_.format != PlyFormat::unknown) return;
        const std::string_view name = words.next();
        if (name == "ascii") header_.format = PlyFormat::ascii;
        else if (name == "binary_little_endian") header_.format = PlyFormat::binaryLittleEndian;
        else if (name == "binary_big_endian") header_.format = PlyFormat::binaryBigEndian;
    } else if (keyword == "element") {
        PlyElement element;
        element.name = std::string(words.next());
        element.count = parseCount(words.next());
        header_.elements.push_back(std::move(element));
    } else if (keyword == "property") {
        // A property before any element belongs to nothing.
        if (header_.elements.empty()) return;
        PlyElement& element = header_.elements.back();
        PlyProperty property;
        const std::string_view type = words.next();
        std::string_view unknown;  // the type's name that no table holds
        std::string_view countTypeName;
        if (type == "list") {
            countTypeName = words.next();
            const std::string_view itemType = words.next();
            property.list = true;
            property.countType = plyTypeNamed(countTypeName);
            property.type = plyTypeNamed(itemType);
            property.declaredType.append("list ").append(countTypeName).append(" ").append(itemType);
            // The count type is looked at first, so when both types of a list are unknown the
            // message names the count type.
            if (property.countType == PlyType::none) unknown = countTypeName;
            else if (property.type == PlyType::none) unknown = itemType;
        } else {
            property.type = plyTypeNamed(type);
            property.declaredType = std::string(type);
            if (property.type == PlyType::none) unknown = type;
        }
        property.name = std::string(words.next());
        if (element.decodable) {
            // The first property at fault names the problem.
            const bool unknownType =
                property.type == PlyType::none || (property.list && property.countType == PlyType::none);
            if (unknownType) element.problem = "unknown property type " + quoted(unknown);
            else if (property.list && !isInteger(property.countType))
                element.problem = "list count type " + quoted(countTypeName) + " is not an integer type";
            if (!element.problem.empty()) {
                element.problem += " (property " + quoted(property.name) + " of element " + quoted(element.name) + ")";
                element.decodable = false;
            }
        }
        // For float x, float y, then a list with a uchar count, the offsets are 0, 4 and 8 and
        // fixedBytes ends at 9, since the list adds only its count. A property after it gets
        // offset 9, which ignores the items in between.
        property.offset = element.fixedBytes;
        const PlyType sized = property.list ? property.countType : property.type;
        // An unknown type adds 0 bytes, so the offsets and size of an element that is not
        // decodable cannot be used to step through its records.
        element.fixedBytes = saturatingAdd(element.fixedBytes, plyTypeSize(sized));
        element.hasList = element.hasList || property.list;
        element.properties.push_back(std::move(property));
    }
}

}  // namespace ornapcl

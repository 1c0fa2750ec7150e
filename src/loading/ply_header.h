// The PLY header, parsed once: what the reader prints for each header line,
// and a description of the file that both data paths read by.
//
//   ply                                   magic, not required
//   format binary_little_endian 1.0       ascii | binary_little_endian | binary_big_endian
//   comment ...                           echoed token by token
//   element vertex 3                      elements in file order, each with its record count
//   property float x                      scalar: type, name
//   property list uchar int vertex_indices   list: count type, item type, name
//   end_header                            any line holding it ends the header
//
// Two facts keep the substring rules every header line is checked with,
// comments included: a line holding "format binary_" marks the file binary
// (the object's esBinario), and a line holding "end_header" ends the header.
// Everything else comes from the lines' blank-separated words.
#ifndef ORNAPCL_PLY_HEADER_H
#define ORNAPCL_PLY_HEADER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ornapcl {

enum class PlyFormat : std::uint8_t { unknown, ascii, binaryLittleEndian, binaryBigEndian };

enum class PlyType : std::uint8_t { none, int8, uint8, int16, uint16, int32, uint32, float32, float64 };

// Both spellings of every type ("char" and "int8" ... "double" and "float64"); none otherwise.
PlyType plyTypeNamed(std::string_view name);
// Bytes of a value of the type; 0 for none.
unsigned plyTypeSize(PlyType type);

struct PlyProperty {
    std::string name;
    std::string declaredType;  // as written: "float", "list uchar int"
    bool list = false;
    PlyType type = PlyType::none;       // the scalar's type, or a list's item type
    PlyType countType = PlyType::none;  // a list's count type
    std::uint64_t offset = 0;           // from the record's start, while no list comes before it
};

struct PlyElement {
    std::string name;
    std::uint64_t count = 0;
    std::vector<PlyProperty> properties;
    // Every type is known and, for lists, the count type is an integer type:
    // the records can be walked in a binary file.
    bool decodable = true;
    bool hasList = false;
    // The record's size without list items: its whole size when it has no list.
    std::uint64_t fixedBytes = 0;
};

struct PlyHeader {
    bool binaryMark = false;                // a line held "format binary_"
    bool bigEndianMark = false;             // the first such line went on "big_endian"
    bool endFound = false;                  // a line held "end_header"
    PlyFormat format = PlyFormat::unknown;  // the first format line that names a known format
    std::vector<PlyElement> elements;
    // More elements or properties than a real header has: only the first ones
    // are described, and a binary file cannot be walked past them.
    bool overflow = false;

    // How the data is read: as the format line says; with no such line, binary
    // when the binary mark is set (in the byte order it names), else ASCII.
    PlyFormat dataFormat() const;
    // The vertices: the last element named "vertex" (a later element vertex
    // line replaces an earlier one); npos when there is none.
    std::size_t vertexIndex() const;
    const PlyElement* vertexElement() const;
};

class PlyHeaderParser {
public:
    static constexpr std::size_t kMaxElements = 1024;
    static constexpr std::size_t kMaxProperties = 4096;  // per element

    // Applies one header line and appends to `messages` exactly what the
    // reader prints for it. Returns true when the line ends the header; that
    // line is described no further.
    bool addLine(std::string_view line, std::string& messages);
    const PlyHeader& header() const { return header_; }

private:
    void describe(std::string_view line);

    PlyHeader header_;
};

// Appends `text` as printf's "%s" prints it: up to its first NUL.
void appendAsCString(std::string& out, std::string_view text);

}  // namespace ornapcl

#endif

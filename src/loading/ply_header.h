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

enum class PlyType : std::uint8_t {
    none,
    int8,
    uint8,
    int16,
    uint16,
    int32,
    uint32,
    int64,
    uint64,
    float32,
    float64,
};

// Both spellings of every type ("char" and "int8" ... "double" and "float64",
// "long" and "int64", "ulong" and "uint64"), and "bool", a byte read as uint8;
// none otherwise.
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
    // Why they cannot, naming the first property at fault; empty when decodable.
    std::string problem;
    bool hasList = false;
    // The record's size without list items: its whole size when it has no list.
    std::uint64_t fixedBytes = 0;
};

// The vertices of a file. Their count is the last "element vertex" line's (a
// later line replaces an earlier count: one patched by a line added later,
// say), and the last such element that declares properties lays them out.
// Binary data is read as its elements lay it out: the vertex records are that
// element's, after those of every element before it (an earlier vertex
// element included). ASCII lines carry no element's mark: the vertex lines
// start where the first "element vertex" line stands. With one vertex
// element, the data, count and layout are all its own.
struct PlyVertices {
    std::size_t first = std::string::npos;  // the element whose data starts them; npos when there is none
    const PlyElement* layout = nullptr;
    std::uint64_t count = 0;
};

struct PlyHeader {
    bool binaryMark = false;                // a line held "format binary_"
    bool bigEndianMark = false;             // the first such line went on "big_endian"
    bool endFound = false;                  // a line held "end_header"
    PlyFormat format = PlyFormat::unknown;  // the first format line that names a known format
    // Every element and property the header declares: no count caps them, and
    // each takes memory in proportion to its header line.
    std::vector<PlyElement> elements;

    // How the data is read: as the format line says; with no such line, binary
    // when the binary mark is set (in the byte order it names), else ASCII.
    PlyFormat dataFormat() const;

    // Where the vertices are and what lays them out (see PlyVertices); the
    // data format decides.
    PlyVertices vertices() const;
    // The layout of the vertices: vertices().layout.
    const PlyElement* vertexElement() const { return vertices().layout; }

    // Why the vertex records of a binary file cannot be read, naming the
    // property at fault (in the vertex element or an element before it); empty
    // when they can, or when the header declares none.
    std::string binaryRecordProblem() const;
};

class PlyHeaderParser {
public:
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

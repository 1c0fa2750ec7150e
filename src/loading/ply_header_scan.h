// The PLY header scan: which facts the reader takes from each header line.
//
// The rules are substring tests on every line, comments included, in a fixed
// order; nothing else of the header is examined (no magic line, no types).
#ifndef ORNAPCL_PLY_HEADER_SCAN_H
#define ORNAPCL_PLY_HEADER_SCAN_H

#include <string>
#include <string_view>

namespace ornapcl {

struct PlyHeaderFacts {
    bool binary = false;      // a line held "format binary_"
    int columnCounter = 0;    // raised by lines holding "z", "blue", "Intensity"
    int colourIndex = -1;     // counter at the last "blue" line
    int intensityIndex = -1;  // counter at the last "Intensity" line
    int declaredVertices = 0; // from the last "element vertex" line; never negative
    bool endFound = false;    // a line held "end_header"
};

// Applies one header line to `facts` and appends to `messages` exactly what
// the reader prints for it. Returns true when the line ends the header.
bool scanHeaderLine(std::string_view line, PlyHeaderFacts& facts, std::string& messages);

// Appends `text` as printf's "%s" prints it: up to its first NUL.
void appendAsCString(std::string& out, std::string_view text);

}  // namespace ornapcl

#endif

/*
 * Gathers facts from header lines by substring tests alone, updating the caller's PlyHeaderFacts
 * in place. Lines must come in file order, because the colour and intensity indexes are snapshots
 * of a counter that earlier lines raised. On a line that ends the header, no further test is made.
 */
#include "ply_header_scan.h"

#include <climits>

#include "number_parse.h"
#include "text_tokens.h"

namespace ornapcl {
namespace {

bool holds(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

// The counter only matters as a token index; saturate instead of overflowing
// on a header of billions of lines.
void raise(int& counter) {
    if (counter < INT_MAX) ++counter;
}

}  // namespace

void appendAsCString(std::string& out, std::string_view text) { out.append(text.substr(0, text.find('\0'))); }

bool scanHeaderLine(std::string_view line, PlyHeaderFacts& facts, std::string& messages) {
    messages.append("\nLinea leida: ");
    appendAsCString(messages, line);
    if (holds(line, "end_header")) {
        facts.endFound = true;
        return true;
    }
    if (holds(line, "format binary_")) facts.binary = true;
    if (holds(line, "comment")) {
        messages.append("\nComentario encontrado: ");
        for (const std::string& token : dividirCadena(line, ' ')) {
            messages.push_back(' ');
            appendAsCString(messages, token);
        }
    }
    // Each index is taken before its raise: separate lines holding "z", "blue" and "Intensity", in
    // that order from a counter of 0, give colourIndex 1, intensityIndex 2 and a final counter of
    // 3.
    if (holds(line, "z")) raise(facts.columnCounter);
    if (holds(line, "blue")) {
        facts.colourIndex = facts.columnCounter;
        raise(facts.columnCounter);
    }
    if (holds(line, "Intensity")) {
        facts.intensityIndex = facts.columnCounter;
        raise(facts.columnCounter);
    }
    if (holds(line, "element vertex")) {
        std::string_view tokens[3];
        const std::size_t count = splitTokens(line, ' ', tokens, 3);
        // Fewer than three tokens, or a negative number, declares 0 vertices and still replaces an
        // earlier count.
        const int declared = count >= 3 ? parseAtoi(tokens[2]) : 0;
        facts.declaredVertices = declared > 0 ? declared : 0;
    }
    return false;
}

}  // namespace ornapcl

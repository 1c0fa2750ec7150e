/*
 * Chooses by measuring: the whole label from size 16 down to 9, then its parts on lines from 12
 * down to 10, and at last those lines at 9 unmeasured.
 */
#include "tile_label.h"

namespace orna::tool {
namespace {

// The label's parts, each on a line: what two blanks part in it.
std::string partsOnLines(const std::string& label) {
    std::string lines;
    for (std::size_t at = 0; at <= label.size();) {
        const std::size_t gap = label.find("  ", at);
        const std::size_t end = gap == std::string::npos ? label.size() : gap;
        lines += (lines.empty() ? "" : "\n") + label.substr(at, end - at);
        // A longer run of blanks parts like two do. With no gap left, size() + 1 ends the loop,
        // which size() would not.
        at = gap == std::string::npos ? label.size() + 1 : label.find_first_not_of(' ', gap);
        if (at == std::string::npos) break;
    }
    return lines;
}

}  // namespace

TileLabel fitTileLabel(const std::string& label, double room, const TextWidth& width) {
    for (int size = kLabelFontSize; size >= kSmallestLabelFont; --size)
        if (width(label, size) <= room) return {label, size};
    const std::string lines = partsOnLines(label);
    for (int size = kLinesFontSize; size > kSmallestLabelFont; --size)
        if (width(lines, size) <= room) return {lines, size};
    return {lines, kSmallestLabelFont};
}

}  // namespace orna::tool

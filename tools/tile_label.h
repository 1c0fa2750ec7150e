// How a snapshot tile's label fits its tile: no pure rule of the renderer's,
// only which text at which font size, given how wide the renderer draws it.
#ifndef ORNA_TOOL_TILE_LABEL_H
#define ORNA_TOOL_TILE_LABEL_H

#include <functional>
#include <string>

namespace orna::tool {

struct TileLabel {
    std::string text;  // one line, or its parts on lines of their own
    int fontSize = 0;
};

// Pixels the renderer takes for `text` (its widest line) at `fontSize`.
using TextWidth = std::function<double(const std::string& text, int fontSize)>;

constexpr int kLabelFontSize = 16;  // what a label has room for in a 640x480 tile
constexpr int kLinesFontSize = 12;  // lines take a tile's height: no larger
constexpr int kSmallestLabelFont = 9;

// `label` ("1/4  REFLECTANCE  (reflectance)  24576 points") at the largest size
// from kLabelFontSize down to kSmallestLabelFont whose width is within `room`;
// else its parts, split where two blanks part them, one a line, at the largest
// size from kLinesFontSize down that fits; else those lines at the smallest
// size, the widest cut at the edge.
TileLabel fitTileLabel(const std::string& label, double room, const TextWidth& width);

}  // namespace orna::tool

#endif

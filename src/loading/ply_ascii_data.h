// ASCII PLY vertex lines into points: which token fills what, by the vertex
// element's property names, and the number rules of each token.
#ifndef ORNAPCL_PLY_ASCII_DATA_H
#define ORNAPCL_PLY_ASCII_DATA_H

#include <cstdint>
#include <string_view>
#include <vector>

#include <pcl/point_types.h>

#include "loading/coordinate_shift.h"
#include "loading/layer_tags.h"
#include "loading/ply_columns.h"
#include "loading/ply_header.h"

namespace ornapcl {

class AsciiVertexPlan {
public:
    // Tokens are split at single blanks. A scalar property takes one token, a
    // list its count and that many items. With none of x, y, z declared the
    // coordinates are tokens 0, 1, 2; an undeclared axis otherwise reads 0.
    // `shift` is subtracted from the coordinates, in double, before they are narrowed.
    AsciiVertexPlan(const PlyElement* vertex, const PlyColumns& columns, const LayerPaint& paint,
                    const Shift& shift = {});

    // Sets x, y, z, red, green and blue of `point`, never its alpha.
    // Coordinates by atof, less the shift, narrowed to float; colours the low byte of the value
    // truncated toward zero; an intensity v gives the grey v * 255 the same
    // way, a raw one is held (holdIntensity); with neither, grey 128. Missing
    // tokens read as 0. Returns whether a blank followed every token read: on
    // a line cut short, the columns read all lie before the cut.
    bool parse(std::string_view line, pcl::PointXYZRGB& point) const;

    // Whether parseInBlock serves: no list before the last token read, and
    // no token read for two things.
    bool readsInBlock() const { return byToken_; }

    // The line that starts at `p` read in place, in the one pass that finds its
    // end: sets `point` as parse does and returns the line's '\n', or nullptr
    // (`point` then unspecified) when no '\n' comes before `end`.
    const char* parseInBlock(const char* p, const char* end, pcl::PointXYZRGB& point) const;

    // The line's coordinates as the file holds them, in double, unshifted.
    void coordinates(std::string_view line, double xyz[3]) const;

private:
    enum Slot : std::uint8_t { kX, kY, kZ, kRed, kGreen, kBlue, kIntensity, kSlots };
    struct Step {
        std::uint8_t slots = 0;  // bit per Slot
        bool list = false;
    };
    bool parseWalking(std::string_view line, double* value) const;
    void fill(const double* value, pcl::PointXYZRGB& point) const;

    std::vector<Step> steps_;  // the vertex properties up to the last one read
    // Without lists before the last token read and with one slot at most per
    // token (nearly every file): the slot of each token, -1 for none.
    std::vector<std::int8_t> slotOfToken_;
    bool byToken_ = false;
    bool positional_ = false;  // coordinates are tokens 0, 1, 2
    bool colour_ = false;
    bool intensity_ = false;
    bool rawIntensity_ = false;
    Shift shift_{};
};

}  // namespace ornapcl

#endif

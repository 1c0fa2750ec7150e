#include "loading/ply_ascii_data.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "loading/ply_values.h"
#include "text/number_parse.h"

namespace ornapcl {
namespace {

// Tokens end at a blank or where the line does. A line handed out alone ends
// at `end`; one read in place (kInBlock) at its '\n' too.
template <bool kInBlock>
inline const char* tokenEnd(const char* p, const char* end) {
    while (p != end && *p != ' ' && (!kInBlock || *p != '\n')) ++p;
    return p;
}

// The value of the token at `p` by atof, and the blank or line end after it.
// Plain decimals are read in the same pass that finds the token's end: finding
// the end first and reading the token after takes 10% longer over a 1M-point
// layer (CPU time, median of 30).
template <bool kInBlock>
inline const char* readToken(const char* p, const char* end, double& value) {
    if (const char* stop = parseSimpleDecimal(p, end, value)) return tokenEnd<kInBlock>(stop, end);
    const char* const last = tokenEnd<kInBlock>(p, end);
    value = parseAtof(std::string_view(p, static_cast<std::size_t>(last - p)));
    return last;
}

}  // namespace

AsciiVertexPlan::AsciiVertexPlan(const PlyElement* vertex, const PlyColumns& columns, const LayerPaint& paint,
                                 const Shift& shift)
    : positional_(columns.x == -1 && columns.y == -1 && columns.z == -1),
      colour_(paint.colour && columns.colour == ColourSource::triple),
      intensity_(!colour_ && paint.intensity && columns.intensity != -1),
      rawIntensity_(intensity_ && columns.intensityRaw),
      shift_(shift) {
    int wanted[kSlots] = {columns.x, columns.y, columns.z, -1, -1, -1, -1};
    if (colour_) {
        wanted[kRed] = columns.red;
        wanted[kGreen] = columns.green;
        wanted[kBlue] = columns.blue;
    }
    if (intensity_) wanted[kIntensity] = columns.intensity;
    int last = -1;
    for (int index : wanted) last = index > last ? index : last;
    if (!vertex) last = -1;
    steps_.resize(static_cast<std::size_t>(last) + 1);  // -1 + 1 wraps to no steps
    for (std::size_t i = 0; i < steps_.size(); ++i) steps_[i].list = vertex->properties[i].list;
    for (int slot = 0; slot < kSlots; ++slot)
        if (wanted[slot] != -1 && wanted[slot] <= last)
            steps_[static_cast<std::size_t>(wanted[slot])].slots |= static_cast<std::uint8_t>(1u << slot);

    // The plan by token, when no list comes before the last property read: the
    // positional coordinates are tokens whatever properties they fall in.
    std::vector<unsigned> slots(std::max<std::size_t>(steps_.size(), positional_ ? 3 : 0), 0u);
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        if (steps_[i].list) return;
        slots[i] = steps_[i].slots;
    }
    if (positional_)
        for (unsigned token = 0; token < 3; ++token) slots[token] |= 1u << token;
    for (unsigned s : slots) {
        if ((s & (s - 1)) != 0) return;  // one token for two slots: walked instead
        int slot = -1;
        for (int k = 0; k < kSlots; ++k)
            if (s & (1u << k)) slot = k;
        slotOfToken_.push_back(static_cast<std::int8_t>(slot));
    }
    byToken_ = true;
}

bool AsciiVertexPlan::parseWalking(std::string_view line, double* value) const {
    const char* p = line.data();
    const char* const end = p + line.size();
    std::size_t property = 0;
    std::uint64_t itemsLeft = 0;  // of the list being walked
    for (std::size_t token = 0;; ++token) {
        const bool inList = itemsLeft > 0;
        const bool countToken = !inList && property < steps_.size() && steps_[property].list;
        unsigned slots = !inList && property < steps_.size() ? steps_[property].slots : 0u;
        if (positional_ && token < 3) slots |= 1u << token;
        if (!inList && property >= steps_.size() && !(positional_ && token < 3)) return true;

        const char* stop;
        double v = 0.0;
        if (slots != 0 || countToken) stop = readToken<false>(p, end, v);
        else stop = tokenEnd<false>(p, end);
        for (unsigned slot = 0; slots != 0; ++slot, slots >>= 1)
            if (slots & 1u) value[slot] = v;

        if (countToken) {
            const int count = truncateToInt(v);
            itemsLeft = count > 0 ? static_cast<std::uint64_t>(count) : 0;
            if (itemsLeft == 0) ++property;
        } else if (inList) {
            if (--itemsLeft == 0) ++property;
        } else {
            ++property;
        }
        if (stop == end) return false;  // the line has no more tokens: the rest read as 0
        p = stop + 1;
    }
}

// Lines read in place are the hot path; the few that parse gets (cut by a
// block's end, or of a layout with lists) are walked property by property.
bool AsciiVertexPlan::parse(std::string_view line, pcl::PointXYZRGB& point) const {
    double value[kSlots] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const bool before = parseWalking(line, value);
    fill(value, point);
    return before;
}

void AsciiVertexPlan::coordinates(std::string_view line, double xyz[3]) const {
    double value[kSlots] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    parseWalking(line, value);
    xyz[0] = value[kX];
    xyz[1] = value[kY];
    xyz[2] = value[kZ];
}

// The tokens parseWalking reads, found by token index, and a line end where
// the walk meets the end of its line. Finding the '\n' first and reading the line after takes
// 9% longer over a 10M-point layer (whole process, median of 15).
const char* AsciiVertexPlan::parseInBlock(const char* p, const char* end, pcl::PointXYZRGB& point) const {
    double value[kSlots] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (const std::int8_t slot : slotOfToken_) {
        const char* const stop = slot >= 0 ? readToken<true>(p, end, value[slot]) : tokenEnd<true>(p, end);
        if (stop == end) return nullptr;
        if (*stop == '\n') {
            fill(value, point);
            return stop;
        }
        p = stop + 1;
    }
    const void* const lineEnd = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (!lineEnd) return nullptr;
    fill(value, point);
    return static_cast<const char*>(lineEnd);
}

void AsciiVertexPlan::fill(const double* value, pcl::PointXYZRGB& point) const {
    // v - (+0) is v, bit for bit (-0 and NaN included): no shift reads as before.
    point.x = narrowToFloat(value[kX] - shift_[0]);
    point.y = narrowToFloat(value[kY] - shift_[1]);
    point.z = narrowToFloat(value[kZ] - shift_[2]);
    if (colour_) {
        point.r = channelByte(value[kRed]);
        point.g = channelByte(value[kGreen]);
        point.b = channelByte(value[kBlue]);
    } else if (rawIntensity_) {
        holdIntensity(narrowToFloat(value[kIntensity]), point);
    } else if (intensity_) {
        point.r = point.g = point.b = greyByte(narrowToFloat(value[kIntensity]));
    } else {
        point.r = point.g = point.b = 128;
    }
}

}  // namespace ornapcl

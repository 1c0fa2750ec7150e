// Layer descriptions: how one is announced when it is added, and the queries
// for which layer carries which kind of colour.
#ifndef ORNAPCL_LAYER_DESCRIPTIONS_H
#define ORNAPCL_LAYER_DESCRIPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "ORNA_TOOL_PCL.h"

namespace ornapcl {

// A copy of `text`, each of its characters printed on a line of its own first.
std::string announceDescription(const char* text);

// The kind queries over an object's descriptions: the index of the first
// layer below both `described` (ncolores) and the number of descriptions whose
// description holds the word (exact, case-sensitive), or -1. Layers past the
// end of the list (marker layers) match nothing.
class KindQueries {
public:
    KindQueries(const std::vector<std::string>& descriptions, std::uint32_t described)
        : descriptions_(descriptions), described_(described) {}

    int rgb() const { return ofKind(TORVEN_PCL::LayerKind::rgb); }
    int thermal() const { return ofKind(TORVEN_PCL::LayerKind::thermal); }
    int other() const { return ofKind(TORVEN_PCL::LayerKind::other); }
    // Prints the counts, then each description it examines, twice.
    int reflectance() const;
    // The query of `kind` (rgb, thermal, reflectance, other), printing
    // nothing; -1 for the kinds no query asks for.
    int ofKind(TORVEN_PCL::LayerKind kind) const;

private:
    int firstHolding(const char* word, bool verbose) const;

    const std::vector<std::string>& descriptions_;
    std::uint32_t described_;
};

// What a description says the layer holds; nullptr is a marker layer's.
TORVEN_PCL::LayerKind kindOfDescription(const char* description);

}  // namespace ornapcl

#endif

// Layer descriptions and the queries for which layer carries which kind of colour.
#include <cstdio>
#include <string>

#include "ORNA_TOOL_PCL.h"
#include "platform/messages.h"

namespace TORVEN_PCL {
namespace {

// The first index below both ncolores and the number of descriptions whose
// description holds `word`; layers past the end of the list (marker layers) match nothing.
int firstHolding(const std::vector<std::string>& descriptions, std::uint32_t ncolores, const char* word,
                 bool verbose) {
    for (std::uint32_t i = 0; i < ncolores && i < descriptions.size(); ++i) {
        if (verbose) {
            ornapcl::say("\n descripcion: %s", descriptions[i].c_str());
            ornapcl::say("\n%s", descriptions[i].c_str());
        }
        if (descriptions[i].find(word) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

void PointCloudWrapper::addDescripcionColor(const char* text) {
    const std::string copy(text);
    for (std::size_t i = 0; i < copy.size(); ++i)
        ornapcl::say("\n%s %d:[%c]", text, static_cast<int>(i), copy[i]);
    descripcion.push_back(copy);  // all or nothing when memory runs out
    ++ncolores;
}

int PointCloudWrapper::hayRGB() { return firstHolding(descripcion, ncolores, "RGB", false); }
int PointCloudWrapper::hayThermal() { return firstHolding(descripcion, ncolores, "THERMAL", false); }
int PointCloudWrapper::hayAcoustic() { return firstHolding(descripcion, ncolores, "OTHER", false); }

int PointCloudWrapper::hayReflectance() {
    ornapcl::say("\nncolores:%d  size descripcion: %d", static_cast<int>(ncolores),
                static_cast<int>(descripcion.size()));
    return firstHolding(descripcion, ncolores, "REFLECTANCE", true);
}

}  // namespace TORVEN_PCL

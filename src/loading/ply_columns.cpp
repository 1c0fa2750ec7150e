#include "loading/ply_columns.h"

#include <string_view>

#include "text/ascii_case.h"

namespace ornapcl {
namespace {

// What each name fills; a name absent here fills nothing.
enum Role { kX, kY, kZ, kRed, kGreen, kBlue, kAlpha, kIntensity, kRawIntensity, kRgb, kRgba, kRoles };

constexpr struct {
    const char* name;
    Role role;
} kNames[] = {
    {"x", kX},
    {"y", kY},
    {"z", kZ},
    {"red", kRed},
    {"green", kGreen},
    {"blue", kBlue},
    {"diffuse_red", kRed},
    {"diffuse_green", kGreen},
    {"diffuse_blue", kBlue},
    {"alpha", kAlpha},
    {"Intensity", kIntensity},
    {"rgb", kRgb},
    {"rgba", kRgba},
};

// Intensities as other programs name them, compared upper-cased.
constexpr const char* kRawIntensityNames[] = {"INTENSITY", "SCALAR_INTENSITY"};

}  // namespace

PlyColumns findColumns(const PlyElement* vertex, bool packedColour) {
    PlyColumns c;
    if (!vertex) return c;
    int first[kRoles];
    for (int& index : first) index = -1;
    for (std::size_t i = 0; i < vertex->properties.size(); ++i) {
        const PlyProperty& p = vertex->properties[i];
        if (p.list) continue;
        for (const auto& entry : kNames) {
            if (p.name != entry.name || first[entry.role] != -1) continue;
            // A packed colour is four bytes PCL's reader copies as they are:
            // "rgb" as float or uint, "rgba" as uint only.
            if (entry.role == kRgb && p.type != PlyType::float32 && p.type != PlyType::uint32) continue;
            if (entry.role == kRgba && p.type != PlyType::uint32) continue;
            if (entry.role == kAlpha && p.type != PlyType::uint8) continue;
            first[entry.role] = static_cast<int>(i);
        }
        if (first[kRawIntensity] == -1)
            for (const char* name : kRawIntensityNames)
                if (p.name.size() == std::string_view(name).size() && upperAscii(p.name) == name)
                    first[kRawIntensity] = static_cast<int>(i);
    }
    c.x = first[kX];
    c.y = first[kY];
    c.z = first[kZ];
    c.intensity = first[kIntensity];
    if (c.intensity == -1 && first[kRawIntensity] != -1) {
        c.intensity = first[kRawIntensity];
        c.intensityRaw = true;
    }
    int packed = packedColour ? first[kRgb] : -1;
    if (packedColour && first[kRgba] != -1 && (packed == -1 || first[kRgba] < packed)) packed = first[kRgba];
    const bool triple = first[kRed] != -1 && first[kGreen] != -1 && first[kBlue] != -1;
    // Both kinds declared: the one declared first, as PCL's reader matches its fields.
    if (triple && (packed == -1 || first[kRed] < packed)) {
        c.colour = ColourSource::triple;
        c.red = first[kRed];
        c.green = first[kGreen];
        c.blue = first[kBlue];
        c.alpha = first[kAlpha];
    } else if (packed != -1) {
        c.colour = ColourSource::packed;
        c.packed = packed;
    }
    return c;
}

}  // namespace ornapcl

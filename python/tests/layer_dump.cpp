// orna_layer_dump: what the library's own accessors give for a capture set, a
// layer file or the colour ramp, written into plain files that the Python
// tests compare the package's arrays with. The library's messages reach
// standard output as it prints them; nothing else is printed there.
//
//   orna_layer_dump set BASE.ply OUTDIR        the path constructor's object
//   orna_layer_dump layer FILE.ply 0|1 OUTDIR  one leerFicheroPLY_PCL layer (multi-layer flag)
//   orna_layer_dump ramp IN OUT                escalaColor of each float32 of IN, as uint8 r g b into OUT
//   orna_layer_dump ptx2ply SCAN.ptx 0|1       ptx2ply (intensity colour flag): writes SCAN.ptx.ply
//
// OUTDIR/layers.txt   "layers N", "queries RGB THERMAL REFLECTANCE OTHER" (the hay* answers, set only),
//                     then "layer I POINTS DESCRIPTION" a layer ("-" for none)
// OUTDIR/layer-I.bin  per point: x y z float32 (native order) from X/Y/Z, then r g b uint8 from R/G/B
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ORNA_TOOL_PCL.h"

namespace {

using TORVEN_PCL::PointCloudWrapper;

int usage() {
    std::fputs(
        "usage: orna_layer_dump set BASE.ply OUTDIR | layer FILE.ply 0|1 OUTDIR | ramp IN OUT"
        " | ptx2ply SCAN.ptx 0|1\n",
        stderr);
    return 2;
}

// `queries`: ask the kind queries too. What they print is not the opening's
// (the package looks its kinds up silently), so it reaches no stream.
bool dump(PointCloudWrapper& w, const std::string& directory, bool queries) {
    std::ofstream table(directory + "/layers.txt");
    const int layers = static_cast<int>(w.nmodos());
    table << "layers " << layers << "\n";
    if (queries) {
        PointCloudWrapper::setThreadMessageSink([](int, const char*, std::size_t, void*) {}, nullptr);
        table << "queries " << w.hayRGB() << " " << w.hayThermal() << " " << w.hayReflectance() << " "
              << w.hayAcoustic() << "\n";
        PointCloudWrapper::setThreadMessageSink(nullptr, nullptr);
    }
    for (int layer = 0; layer < layers; ++layer) {
        const std::int64_t points = w.layerPoints(layer);
        const char* description = w.layerDescription(layer);
        table << "layer " << layer << " " << points << " " << (description ? description : "-") << "\n";
        std::ofstream out(directory + "/layer-" + std::to_string(layer) + ".bin", std::ios::binary);
        for (int k = 0; k < points; ++k) {
            const float xyz[3] = {w.X(layer, k), w.Y(layer, k), w.Z(layer, k)};
            const unsigned char rgb[3] = {static_cast<unsigned char>(w.R(layer, k)),
                                          static_cast<unsigned char>(w.G(layer, k)),
                                          static_cast<unsigned char>(w.B(layer, k))};
            out.write(reinterpret_cast<const char*>(xyz), sizeof xyz);
            out.write(reinterpret_cast<const char*>(rgb), sizeof rgb);
        }
        if (!out) return false;
    }
    return static_cast<bool>(table);
}

int ramp(const char* in, const char* out) {
    std::ifstream input(in, std::ios::binary);
    std::ofstream output(out, std::ios::binary);
    float value = 0.0f;
    while (input.read(reinterpret_cast<char*>(&value), sizeof value)) {
        int red = 0, green = 0, blue = 0;
        PointCloudWrapper::escalaColor(value, red, green, blue);
        // Out of 0..255 would be a fault of the ramp: kept visible, not wrapped.
        if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255) return 1;
        const unsigned char rgb[3] = {static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                                      static_cast<unsigned char>(blue)};
        output.write(reinterpret_cast<const char*>(rgb), sizeof rgb);
    }
    return output ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    if (mode == "set" && argc == 4) {
        PointCloudWrapper set(argv[2]);
        return dump(set, argv[3], true) ? 0 : 1;
    }
    if (mode == "layer" && argc == 5) {
        PointCloudWrapper alone;
        alone.leerFicheroPLY_PCL(argv[2], std::strcmp(argv[3], "1") == 0);
        return dump(alone, argv[4], false) ? 0 : 1;
    }
    if (mode == "ramp" && argc == 4) return ramp(argv[2], argv[3]);
    if (mode == "ptx2ply" && argc == 4) return PointCloudWrapper::ptx2ply(argv[2], std::strcmp(argv[3], "1") == 0);
    return usage();
}

// Bytes as a PLY layer file, read untagged and tagged, with and without the
// multi-layer flag.
#include <cstddef>
#include <cstdint>

#include "ORNA_TOOL_PCL.h"
#include "cloud/wrapper_access.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ornafuzz::silenceStdout();
    const std::string untagged = ornafuzz::writeScratch("layer.ply", data, size);
    const std::string tagged = ornafuzz::writeScratch("layer.REFLECTANCE.ply", data, size);
    TORVEN_PCL::PointCloudWrapper cloud;
    int calls = 0;
    for (const std::string* path : {&untagged, &tagged})
        for (bool multi : {false, true}) {
            const int points = cloud.leerFicheroPLY_PCL(path->c_str(), multi);
            ++calls;
            auto& layers = ornapcl::WrapperAccess::nubes(cloud);
            if (layers.size() != static_cast<std::size_t>(calls)) ornafuzz::fail("one layer per call");
            if (points < 0 || static_cast<std::size_t>(points) > layers.back()->size())
                ornafuzz::fail("points read within the layer");
            // A layer never holds more points than the file has bytes (plus a small header allowance).
            if (layers.back()->size() > size + 1) ornafuzz::fail("layer out of proportion to the file");
            for (int j = 0; j < points; j += 97) (void)cloud.X(calls - 1, j);
        }
    return 0;
}

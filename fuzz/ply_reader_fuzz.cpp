// Bytes as a PLY layer file, read from memory untagged and tagged, with and
// without the multi-layer flag.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ORNA_TOOL_PCL.h"
#include "cloud/wrapper_access.h"
#include "fuzz_support.h"
#include "loading/ply_layer_reader.h"
#include "platform/byte_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ornafuzz::silenceStdout();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TORVEN_PCL::PointCloudWrapper cloud;
    int calls = 0;
    for (const char* path : {"/scan/layer.ply", "/scan/layer.REFLECTANCE.ply"})
        for (bool multi : {false, true}) {
            ornapcl::platform::MemorySource source(bytes);
            ornapcl::PlyLayerRead read = ornapcl::readPlyLayer(source, path, path, multi);
            const int points = read.pointsRead;
            ornapcl::WrapperAccess::appendLayer(cloud, std::move(read));
            ++calls;
            auto& layers = ornapcl::WrapperAccess::nubes(cloud);
            if (layers.size() != static_cast<std::size_t>(calls)) ornafuzz::fail("one layer per call");
            if (points < 0 || static_cast<std::size_t>(points) > layers.back()->size())
                ornafuzz::fail("points read within the layer");
            // A layer never holds more points than the file has bytes (plus a small header allowance).
            if (layers.back()->size() > size + 1) ornafuzz::fail("layer out of proportion to the file");
            if (layers.back()->width != layers.back()->size() || layers.back()->height != 1) ornafuzz::fail("one row");
            for (int j = 0; j < points; j += 97) (void)cloud.X(calls - 1, j);
        }
    return 0;
}

// Bytes as a PLY layer file, read from memory untagged and tagged, with and
// without the multi-layer flag; and read again a few bytes at a time, which
// must give the same layer; and read under a coordinate shift, which must
// give as many points; and read in chunks of a few bytes on several threads,
// which must give the layer and the messages of one thread.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ORNA_TOOL_PCL.h"
#include "cloud/wrapper_access.h"
#include "fuzz_support.h"
#include "layer_compare.h"
#include "loading/coordinate_shift.h"
#include "loading/ply_layer_reader.h"
#include "platform/byte_source.h"
#include "platform/work_pool.h"
#include "short_reads.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orna::fuzz::silenceStdout();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TORVEN_PCL::PointCloudWrapper cloud;
    int calls = 0;
    int firstPoints = 0;
    for (const char* path : {"/scan/layer.ply", "/scan/layer.REFLECTANCE.ply"})
        for (bool multi : {false, true}) {
            ornapcl::platform::MemorySource source(bytes);
            ornapcl::PlyLayerRead read = ornapcl::readPlyLayer(source, path, path, multi);
            const int points = read.pointsRead;
            if (calls == 0) firstPoints = points;
            ornapcl::WrapperAccess::appendLayer(cloud, std::move(read));
            ++calls;
            auto& layers = ornapcl::WrapperAccess::nubes(cloud);
            if (layers.size() != static_cast<std::size_t>(calls)) orna::fuzz::fail("one layer per call");
            if (points < 0 || static_cast<std::size_t>(points) > layers.back()->size())
                orna::fuzz::fail("points read within the layer");
            // Records never outnumber the file's bytes (plus a small header allowance), nor stand-ins for
            // missing lines max(2^20, the bytes / 32).
            const std::size_t standIns = std::max<std::size_t>(std::size_t{1} << 20, size / 32);
            if (static_cast<std::size_t>(points) > size + 1 ||
                layers.back()->size() > static_cast<std::size_t>(points) + standIns)
                orna::fuzz::fail("layer out of proportion to the file");
            if (layers.back()->width != layers.back()->size() || layers.back()->height != 1)
                orna::fuzz::fail("one row");
            for (int j = 0; j < points; j += 97) (void)cloud.X(calls - 1, j);
        }

    orna::test::ShortReads pieces(bytes, 1 + size % 61);
    const ornapcl::PlyLayerRead again = ornapcl::readPlyLayer(pieces, "/scan/layer.ply", "/scan/layer.ply", false);
    const auto& first = *ornapcl::WrapperAccess::nubes(cloud).front();
    if (again.pointsRead != firstPoints || again.cloud->size() != first.size())
        orna::fuzz::fail("the same points whatever the reads");
    for (std::size_t i = 0; i < first.size(); ++i) {
        const auto& p = first.points[i];
        const auto& q = again.cloud->points[i];
        if (std::memcmp(&p.x, &q.x, 3 * sizeof(float)) != 0 || p.rgba != q.rgba)
            orna::fuzz::fail("the same points whatever the reads");
    }

    // Chunks small enough that lines and records are cut everywhere, and few
    // enough that a large input stays quick.
    const std::string copy(bytes);
    ornapcl::WorkPool pool(3);
    const ornapcl::DataReading chunked{&pool, std::max<std::size_t>(1 + size % 29, size / 256)};
    for (const char* path : {"/scan/layer.ply", "/scan/layer.REFLECTANCE.ply"}) {
        const orna::test::LayerOutcome one = orna::test::readLayerBytes(copy, path, true, {}, {});
        const orna::test::LayerOutcome many = orna::test::readLayerBytes(copy, path, true, {}, chunked);
        if (!orna::test::layerDifference(one, many).empty()) orna::fuzz::fail("the layer of one thread on several");
    }

    double vertex[3];
    ornapcl::platform::MemorySource peek(bytes);
    const bool hasVertex = ornapcl::readFirstVertex(peek, vertex);
    if (hasVertex && again.pointsRead == 0 && again.cloud->empty()) orna::fuzz::fail("a first vertex of no layer");
    // The automatic shift, else one on every axis, so that the shifted paths always run.
    ornapcl::Shift shift = ornapcl::decideShift(TORVEN_PCL::CoordinateShift{}, hasVertex ? vertex : nullptr);
    if (shift[0] == 0.0 && shift[1] == 0.0 && shift[2] == 0.0) shift = {1000.5, -2000.25, 3.0};
    ornapcl::platform::MemorySource source(bytes);
    const ornapcl::PlyLayerRead shifted =
        ornapcl::readPlyLayer(source, "/scan/layer.ply", "/scan/layer.ply", false, shift);
    if (shifted.pointsRead != firstPoints || shifted.cloud->size() != first.size())
        orna::fuzz::fail("as many points under a shift");
    return 0;
}

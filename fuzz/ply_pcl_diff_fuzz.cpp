// Valid binary PLY files built from the input, read by the layer reader and by
// PCL 1.13's PLYReader: on every layout PCL reads as its names say, the layer
// is PCL's with this library's rules on top (see tests/ply_oracle.h).
//
// Input: [flags] [property count] ([kind] [name])... [records] [seed x4]
//   flags: bit 0 big-endian, bits 1-2 read mode, bit 3 faces after the
//   vertices, bit 4 a scalar element before them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <pcl/console/print.h>

#include "fuzz_support.h"
#include "loading/ply_layer_reader.h"
#include "platform/byte_source.h"
#include "ply_oracle.h"

namespace {

// A byte modulo 16 picks the entry, so reordering or adding entries changes the layout a stored
// input stands for. A list entry names its count type, then its element type.
const char* const kKinds[] = {"char",
                              "uchar",
                              "short",
                              "ushort",
                              "int",
                              "uint",
                              "float",
                              "double",
                              "int8",
                              "uint8",
                              "float32",
                              "float64",
                              "list uchar int",
                              "list uint float",
                              "list uchar float",
                              "list ushort uchar"};
const char* const kNames[] = {
    "x",   "y",    "z",         "red",       "green", "blue",   "alpha", "diffuse_red", "diffuse_green", "diffuse_blue",
    "rgb", "rgba", "Intensity", "intensity", "nx",    "quality"};

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Past the end each read gives 0, so a short input still describes a whole file: an empty one
    // means little-endian, the single property "char x" and no records.
    unsigned next() { return at_ < size_ ? data_[at_++] : 0u; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

// Builds one file from the input and checks it twice: the record count for every layout, then the
// layer against PCL's where PCL can serve as the reference.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orna::fuzz::silenceStdout();
    static const bool quiet = [] {
        pcl::console::setVerbosityLevel(pcl::console::L_ALWAYS);
        return true;
    }();
    (void)quiet;
    Input in(data, size);
    const unsigned flags = in.next();
    orna::oracle::Layout layout;
    layout.bigEndian = flags & 1u;
    // Two bits give 0 to 3, and the modulo folds 3 back onto mode 0.
    const orna::oracle::ReadMode& mode = orna::oracle::kReadModes[((flags >> 1) & 3u) % 3];
    if (flags & 8u) layout.after = {"element face 2", "property list uchar int vertex_indices"};
    if (flags & 16u) layout.before = {"element origin 1", "property double x", "property float y"};
    const unsigned properties = in.next() % 10 + 1;
    for (unsigned i = 0; i < properties; ++i) {
        const unsigned kind = in.next() % (sizeof kKinds / sizeof *kKinds);
        const unsigned name = in.next() % (sizeof kNames / sizeof *kNames);
        // Kind and name are drawn independently, so a layout can repeat a name or lack x, y or z.
        // Bytes 12 and 17 give "list uchar int y".
        layout.vertex.push_back(std::string(kKinds[kind]) + " " + kNames[name]);
    }
    const unsigned records = in.next() % 32;
    std::uint32_t seed = 0;
    // The first byte ends up highest: 1, 2, 3, 4 make 0x01020304.
    for (int i = 0; i < 4; ++i) seed = seed << 8 | in.next();
    const orna::oracle::Generated file = orna::oracle::generate(layout, records, seed);

    ornapcl::platform::MemorySource source(file.bytes);
    const ornapcl::PlyLayerRead ours = ornapcl::readPlyLayer(source, "layer.ply", mode.tagPath, mode.multiLayer);
    // Stands before the return below so that layouts PCL cannot judge are still checked.
    if (ours.pointsRead != static_cast<int>(records)) orna::fuzz::fail("every record of a complete file");
    if (!orna::oracle::pclIsOracle(layout, records)) return 0;

    orna::oracle::Cloud pcl;
    // PCL reads from a path, not from memory. The fixed name is truncated at each write, so
    // nothing of an earlier input remains.
    const std::string path = orna::fuzz::writeScratch(
        "layer.ply", reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size());
    if (!orna::oracle::readWithPcl(path, pcl)) orna::fuzz::fail("PCL reads a valid file");
    const std::string difference =
        orna::oracle::firstDifference(orna::oracle::expectedLayer(layout, file, pcl, mode.shown), *ours.cloud);
    if (!difference.empty()) {
        // fail takes only a fixed text and then aborts, so the header, mode and difference must be
        // printed first.
        std::fprintf(stderr, "%s(%s, %u records)\n%s\n", orna::oracle::headerText(layout).c_str(), mode.name, records,
                     difference.c_str());
        orna::fuzz::fail("the layer is PCL's under this library's rules");
    }
    return 0;
}

// Two reads of one PLY file compared in everything a host or the tool can see
// of them: every byte of every point, the counts, the boxes, the facts, and the
// messages of both streams in their order. For the tests and the fuzz targets
// that read a file on one thread and on many.
#ifndef ORNA_TESTS_LAYER_COMPARE_H
#define ORNA_TESTS_LAYER_COMPARE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "loading/layer_facts.h"
#include "loading/ply_layer_reader.h"
#include "platform/messages.h"

namespace orna::test {

struct LayerOutcome {
    ornapcl::PlyLayerRead read;
    ornapcl::CapturedMessages messages;
};

// The file `bytes` read from memory as `reading` says, with what it printed.
inline LayerOutcome readLayerBytes(const std::string& bytes, const char* tagPath, bool multiLayer,
                                   const ornapcl::Shift& shift, const ornapcl::DataReading& reading) {
    LayerOutcome outcome;
    ornapcl::platform::MemorySource source(bytes);
    ornapcl::MessageCapture capture;
    outcome.read = ornapcl::readPlyLayer(source, "layer.ply", tagPath, multiLayer, shift, reading);
    outcome.messages = capture.messages();
    return outcome;
}

inline bool sameBits(const float* a, const float* b, std::size_t n) { return std::memcmp(a, b, n * sizeof *a) == 0; }

// "" when `got` is `expected` in every respect, else the first difference.
inline std::string layerDifference(const LayerOutcome& expected, const LayerOutcome& got) {
    const ornapcl::PlyLayerRead& e = expected.read;
    const ornapcl::PlyLayerRead& g = got.read;
    if (e.cloud->size() != g.cloud->size())
        return "layer of " + std::to_string(g.cloud->size()) + " points, not " + std::to_string(e.cloud->size());
    // The point's four floats (x, y, z and the one after them) and its colour
    // word: all it holds but the padding, which its constructor leaves unset.
    constexpr std::size_t kValueBytes = offsetof(pcl::PointXYZRGB, rgba) + sizeof(std::uint32_t);
    static_assert(offsetof(pcl::PointXYZRGB, rgba) == 4 * sizeof(float), "x, y, z, the fourth float, then rgba");
    for (std::size_t i = 0; i < e.cloud->size(); ++i)
        if (std::memcmp(&e.cloud->points[i], &g.cloud->points[i], kValueBytes) != 0)
            return "point " + std::to_string(i) + " differs";
    if (e.cloud->width != g.cloud->width || e.cloud->height != g.cloud->height ||
        e.cloud->is_dense != g.cloud->is_dense)
        return "the cloud's shape differs";
    if (e.pointsRead != g.pointsRead)
        return std::to_string(g.pointsRead) + " points read, not " + std::to_string(e.pointsRead);
    if (e.binary != g.binary || e.untagged != g.untagged) return "the binary mark or the tag differs";
    if (!sameBits(e.minimum.data, g.minimum.data, 3) || !sameBits(e.maximum.data, g.maximum.data, 3))
        return "the layer's box differs";
    const ornapcl::LayerFacts* ef = ornapcl::factsOf(e.cloud);
    const ornapcl::LayerFacts* gf = ornapcl::factsOf(g.cloud);
    if (!ef || !gf) return "a layer without facts";
    if (ef->hasBox != gf->hasBox || !sameBits(ef->low, gf->low, 3) || !sameBits(ef->high, gf->high, 3))
        return "the box of the finite points differs";
    if (ef->error != gf->error) return "error \"" + gf->error + "\", not \"" + ef->error + "\"";
    if (ef->pointsRead != gf->pointsRead || ef->declaredVertices != gf->declaredVertices || ef->format != gf->format ||
        ef->intensityProperty != gf->intensityProperty || ef->file != gf->file ||
        ef->properties.size() != gf->properties.size())
        return "the layer's facts differ";
    const auto& em = expected.messages.texts;
    const auto& gm = got.messages.texts;
    if (em.size() != gm.size())
        return "messages in " + std::to_string(gm.size()) + " pieces, not " + std::to_string(em.size());
    for (std::size_t i = 0; i < em.size(); ++i)
        if (em[i].stream != gm[i].stream || em[i].text != gm[i].text)
            return "message " + std::to_string(i) + " \"" + gm[i].text + "\", not \"" + em[i].text + "\"";
    return "";
}

}  // namespace orna::test

#endif

#include "capture_table.h"

#include <cmath>
#include <limits>

#include "library_output.h"
#include "tool_files.h"

namespace orna_tool {
namespace {

using Wrapper = TORVEN_PCL::PointCloudWrapper;

// A layer has no point-count accessor. Its file, read once more by the same
// reader into a scratch object, gives the count; its own messages are not shown twice.
int pointsOfLayerFile(const std::string& file, bool multiLayer) {
    const LibraryOutput silent(false);
    Wrapper scratch;
    return scratch.leerFicheroPLY_PCL(file.c_str(), multiLayer);
}

void measureBox(Wrapper& cloud, int layer, LayerSummary& summary) {
    const float inf = std::numeric_limits<float>::infinity();
    float low[3] = {inf, inf, inf};
    float high[3] = {-inf, -inf, -inf};
    for (int j = 0; j < summary.points; ++j) {
        const float p[3] = {cloud.X(layer, j), cloud.Y(layer, j), cloud.Z(layer, j)};
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        for (int a = 0; a < 3; ++a) {
            low[a] = std::fmin(low[a], p[a]);
            high[a] = std::fmax(high[a], p[a]);
        }
    }
    summary.hasBox = low[0] <= high[0];
    for (int a = 0; a < 3; ++a) {
        summary.low[a] = low[a];
        summary.high[a] = high[a];
    }
}

}  // namespace

CaptureSet openCaptureSet(const std::string& path, bool measure) {
    CaptureSet set;
    set.path = path;
    progress("opening the capture set of %s", path.c_str());
    // Listed as the opener lists them, just before it: a PTX scan it converts
    // on the way becomes a layer only at the next opening.
    const std::vector<LayerFile> files = captureLayerFiles(path);
    std::string text = path;  // the path constructor takes a modifiable string
    {
        const LibraryOutput messages(!quiet());
        set.cloud = std::make_unique<Wrapper>(text.data());
    }
    Wrapper& cloud = *set.cloud;
    const auto layerCount = static_cast<std::size_t>(cloud.nmodos());
    if (layerCount == 0) {
        set.problem = "the library loaded no layer from '" + path + "'";
        return set;
    }
    if (!measure) return set;

    const bool filesMatch = files.size() == layerCount;
    if (!filesMatch)
        std::fprintf(stderr, "orna: warning: the library loaded %zu layers but %zu files of '%s' follow its naming rule; "
                     "point counts and boxes are left out\n", layerCount, files.size(), path.c_str());

    int kinds[4];
    {
        const LibraryOutput messages(!quiet());
        kinds[0] = cloud.hayRGB();
        kinds[1] = cloud.hayThermal();
        kinds[2] = cloud.hayReflectance();
        kinds[3] = cloud.hayAcoustic();
    }
    static const char* const kKindNames[4] = {"rgb", "thermal", "reflectance", "acoustic"};

    for (std::size_t i = 0; i < layerCount; ++i) {
        LayerSummary summary;
        const int layer = static_cast<int>(i);
        for (int k = 0; k < 4; ++k)
            if (kinds[k] == layer) summary.kind += (summary.kind.empty() ? "" : ",") + std::string(kKindNames[k]);
        if (summary.kind.empty()) summary.kind = "-";
        if (filesMatch) {
            summary.description = files[i].description;
            summary.file = files[i].path;
            progress("counting the points of layer %zu/%zu (%s)", i + 1, layerCount, summary.file.c_str());
            summary.points = pointsOfLayerFile(summary.file, layerCount >= 2);
            measureBox(cloud, layer, summary);
        } else {
            summary.description = "?";
        }
        set.layers.push_back(summary);
    }
    if (filesMatch && set.layers[0].points == 0) set.problem = "the base layer of '" + path + "' holds no point";
    return set;
}

void printLayerTable(std::FILE* out, const CaptureSet& set) {
    std::size_t descriptionWidth = 11, kindWidth = 4;
    for (const LayerSummary& l : set.layers) {
        descriptionWidth = std::max(descriptionWidth, l.description.size());
        kindWidth = std::max(kindWidth, l.kind.size());
    }
    const int dw = static_cast<int>(descriptionWidth), kw = static_cast<int>(kindWidth);
    std::fprintf(out, "capture set %s: %zu layers\n", set.path.c_str(), set.layers.size());
    std::fprintf(out, "%5s  %-*s  %-*s  %8s  %s\n", "layer", dw, "description", kw, "kind", "points",
                 "bounding box (min .. max)");
    for (std::size_t i = 0; i < set.layers.size(); ++i) {
        const LayerSummary& l = set.layers[i];
        std::fprintf(out, "%5zu  %-*s  %-*s  ", i, dw, l.description.c_str(), kw, l.kind.c_str());
        if (l.points < 0) std::fprintf(out, "%8s  ?\n", "?");
        else if (!l.hasBox) std::fprintf(out, "%8d  -\n", l.points);
        else
            std::fprintf(out, "%8d  (%.3f, %.3f, %.3f) .. (%.3f, %.3f, %.3f)\n", l.points, l.low[0], l.low[1],
                         l.low[2], l.high[0], l.high[1], l.high[2]);
    }
}

}  // namespace orna_tool

// Opening a capture set through the library and summing up its layers.
#ifndef ORNA_TOOL_CAPTURE_TABLE_H
#define ORNA_TOOL_CAPTURE_TABLE_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ORNA_TOOL_PCL.h"

namespace orna_tool {

struct LayerSummary {
    std::string description;  // "XYZ", a companion's tag, or "?" when the files do not match the layers
    std::string file;
    std::string kind;     // the kind queries that answer this layer ("rgb", "thermal", ...), or "-"
    int points = -1;      // -1: unknown
    bool hasBox = false;  // false when no point has finite coordinates
    float low[3] = {0, 0, 0};
    float high[3] = {0, 0, 0};
};

struct CaptureSet {
    std::string path;
    std::unique_ptr<TORVEN_PCL::PointCloudWrapper> cloud;
    std::vector<LayerSummary> layers;
    std::string problem;  // why the set cannot be used, "" when it can
};

// Opens the capture set of the base file `path` (already checked as a PLY
// file) and learns each layer's kind and, when `measure`, its file, point
// count and bounding box.
CaptureSet openCaptureSet(const std::string& path, bool measure = true);

void printLayerTable(std::FILE* out, const CaptureSet& set);

}  // namespace orna_tool

#endif

// Opening a capture set through the library and summing up its layers.
#ifndef ORNA_TOOL_CAPTURE_TABLE_H
#define ORNA_TOOL_CAPTURE_TABLE_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ORNA_TOOL_PCL.h"

namespace orna::tool {

// From 2^13 on, a 32-bit float steps by 2^-10 (about a millimetre) or more.
constexpr float kCoarseCoordinate = 8192.0f;

struct LayerSummary {
    bool marker = false;      // the marker layer: no description, no file
    std::string description;  // "XYZ", a companion's tag
    std::string file;
    std::string answers;  // the kind queries that answer this layer ("rgb", "thermal", ...), or "-"
    TORVEN_PCL::LayerKind kind = TORVEN_PCL::LayerKind::none;
    std::int64_t points = 0;
    std::int64_t pointsRead = 0;      // vertex records read from the file
    std::int64_t declaredPoints = 0;  // the header's vertex count
    TORVEN_PCL::LayerFormat format = TORVEN_PCL::LayerFormat::unknown;
    std::vector<TORVEN_PCL::LayerProperty> properties;
    int intensityProperty = -1;   // which of them is read as the intensity
    std::string error;            // why the layer is not what its file holds; "" when it is
    double shift[3] = {0, 0, 0};  // the layer holds each coordinate less it
    bool hasBox = false;          // false when no point has finite coordinates
    float low[3] = {0, 0, 0};
    float high[3] = {0, 0, 0};
};

struct CaptureSet {
    std::string path;
    std::unique_ptr<TORVEN_PCL::PointCloudWrapper> cloud;
    std::vector<LayerSummary> layers;
    std::vector<std::string> warnings;  // about the data; none changes the exit status
    std::string openingProblem;         // what the opening met that leaves the set short (an unlisted directory)
    std::string problem;                // why the set cannot be used, "" when it can
};

// Opens the capture set of the base file `path` (already checked as a PLY
// file), converting the PTX scans beside it first as `conversion` says, with
// a line for each scan converted, its coordinates less `shift`. With
// `summarise`, learns each layer's facts, box and the warnings from the layers
// themselves; no file is read twice.
CaptureSet openCaptureSet(const std::string& path, TORVEN_PCL::ConversionPolicy conversion,
                          const TORVEN_PCL::CoordinateShift& shift, bool summarise = true);

// The opening the command line asks for: --no-convert, --reconvert, or only what needs it.
TORVEN_PCL::ConversionPolicy conversionAskedFor(bool noConvert, bool reconvert);

// Fills set.layers (and set.warnings) from set.cloud: after the marker layer is appended, say.
void summariseLayers(CaptureSet& set);

void printLayerTable(std::FILE* out, const CaptureSet& set);
void printWarnings(const CaptureSet& set);

}  // namespace orna::tool

#endif

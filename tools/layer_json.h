// A capture set's layers as one JSON document, for scripts.
#ifndef ORNA_TOOL_LAYER_JSON_H
#define ORNA_TOOL_LAYER_JSON_H

#include <cstdio>

#include "capture_table.h"

namespace orna::tool {

// {"set": PATH, "layers": [{"index", "file", "description", "kind", "points",
// "pointsRead", "declaredPoints", "format", "properties": [{"name", "type"}],
// "boundingBox": {"min": [x, y, z], "max": [x, y, z]} or null}], "warnings": [TEXT]}.
// A marker layer has a null file and description. Coordinates are written
// with the fewest digits that read back as the same 32-bit float.
void printLayerJson(std::FILE* out, const CaptureSet& set);

}  // namespace orna::tool

#endif

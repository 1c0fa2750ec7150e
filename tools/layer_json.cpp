#include "layer_json.h"

#include <cstdlib>
#include <string>

#include "escaping.h"

namespace orna::tool {
namespace {

using TORVEN_PCL::LayerFormat;
using TORVEN_PCL::LayerKind;

// The library's names; "none" and "unknown" where it has none.
const char* kindName(LayerKind kind) {
    const char* name = TORVEN_PCL::PointCloudWrapper::kindName(kind);
    return name ? name : "none";
}

const char* formatName(LayerFormat format) {
    const char* name = TORVEN_PCL::PointCloudWrapper::formatName(format);
    return name ? name : "unknown";
}

std::string number(float value) {
    char text[32];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
}

std::string triple(const float v[3]) { return "[" + number(v[0]) + ", " + number(v[1]) + ", " + number(v[2]) + "]"; }

// The shortest text that reads back as the same double.
std::string number(double value) {
    char text[32];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

std::string orNull(bool present, const std::string& text) { return present ? jsonString(text) : "null"; }

}  // namespace

void printLayerJson(std::FILE* out, const CaptureSet& set) {
    std::string json = "{\n  \"set\": " + jsonString(set.path) + ",\n  \"layers\": [";
    for (std::size_t i = 0; i < set.layers.size(); ++i) {
        const LayerSummary& l = set.layers[i];
        json += i ? ",\n    {" : "\n    {";
        json += "\"index\": " + std::to_string(i);
        json += ", \"file\": " + orNull(!l.marker, l.file);
        json += ", \"description\": " + orNull(!l.marker, l.description);
        json += ", \"kind\": \"" + std::string(kindName(l.kind)) + "\"";
        json += ", \"points\": " + std::to_string(l.points);
        json += ", \"pointsRead\": " + std::to_string(l.pointsRead);
        json += ", \"declaredPoints\": " + std::to_string(l.declaredPoints);
        json += ", \"format\": \"" + std::string(formatName(l.format)) + "\"";
        json += ",\n     \"properties\": [";
        for (std::size_t p = 0; p < l.properties.size(); ++p)
            json += (p ? ", " : "") + std::string("{\"name\": ") + jsonString(l.properties[p].name) +
                    ", \"type\": " + jsonString(l.properties[p].type) + "}";
        json += "],\n     \"boundingBox\": ";
        json += l.hasBox ? "{\"min\": " + triple(l.low) + ", \"max\": " + triple(l.high) + "}" : "null";
        json += ", \"shift\": [" + number(l.shift[0]) + ", " + number(l.shift[1]) + ", " + number(l.shift[2]) + "]";
        json += "}";
    }
    json += set.layers.empty() ? "],\n" : "\n  ],\n";
    json += "  \"warnings\": [";
    for (std::size_t w = 0; w < set.warnings.size(); ++w) json += (w ? ", " : "") + jsonString(set.warnings[w]);
    json += "]\n}\n";
    std::fputs(json.c_str(), out);
    std::fflush(out);
}

}  // namespace orna::tool

#include "conversion/ply_text.h"

#include <charconv>
#include <cmath>

namespace ornapcl {

const char kPlyTextOpening[] = "ply\nformat ascii 1.0";

std::string plyTextVertexHeader(int vertices) {
    return "\nelement vertex " + std::to_string(vertices) +
           "\nproperty float x\nproperty float y\nproperty float z"
           "\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha"
           "\nelement face 0\nproperty list uchar int vertex_indices\nend_header";
}

void appendFixed6(std::string& out, double value) {
    if (std::isnan(value)) {
        out.append(std::signbit(value) ? "-nan" : "nan");
        return;
    }
    // The longest "%f" of a double is 309 integer digits, a sign, a point and six decimals.
    char buffer[330];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
}

namespace {

void appendInt(std::string& out, int value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

void appendVertexRecord(std::string& out, double x, double y, double z, int red, int green, int blue) {
    out.push_back('\n');
    appendFixed6(out, x);
    out.push_back(' ');
    appendFixed6(out, y);
    out.push_back(' ');
    appendFixed6(out, z);
    out.push_back(' ');
    appendInt(out, red);
    out.push_back(' ');
    appendInt(out, green);
    out.push_back(' ');
    appendInt(out, blue);
    out.append(" 255");
}

}  // namespace ornapcl

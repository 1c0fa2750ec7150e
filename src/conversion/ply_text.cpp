#include "conversion/ply_text.h"

#include <charconv>
#include <cstring>

#include "text/fixed6.h"

namespace ornapcl {

const char kPlyTextOpening[] = "ply\nformat ascii 1.0";

std::string plyTextVertexHeader(std::int64_t vertices) {
    return "\nelement vertex " + std::to_string(vertices) +
           "\nproperty float x\nproperty float y\nproperty float z"
           "\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha"
           "\nelement face 0\nproperty list uchar int vertex_indices\nend_header";
}

namespace {

char* writeInt(char* p, int value) { return std::to_chars(p, p + 16, value).ptr; }

}  // namespace

void appendVertexRecord(std::string& out, double x, double y, double z, int red, int green, int blue) {
    // The whole record in one append: "\n", three numbers, three ints, " 255".
    char record[1 + 3 * (kFixed6Max + 1) + 3 * 16 + 3];
    char* p = record;
    *p++ = '\n';
    p = writeFixed6(p, x);
    *p++ = ' ';
    p = writeFixed6(p, y);
    *p++ = ' ';
    p = writeFixed6(p, z);
    *p++ = ' ';
    p = writeInt(p, red);
    *p++ = ' ';
    p = writeInt(p, green);
    *p++ = ' ';
    p = writeInt(p, blue);
    std::memcpy(p, " 255", 4);
    out.append(record, p + 4);
}

}  // namespace ornapcl

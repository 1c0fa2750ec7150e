// The text of the ASCII PLY files the converter writes, byte for byte as
// printf would print it, but locale-free (numbers by text/fixed6.h).
#ifndef ORNAPCL_PLY_TEXT_H
#define ORNAPCL_PLY_TEXT_H

#include <cstdint>
#include <string>

namespace ornapcl {

// "ply" and "\nformat ascii 1.0".
extern const char kPlyTextOpening[];
// "\nelement vertex %d" and the ten pieces after it, up to "\nend_header";
// counts beyond 32 bits are written in full.
std::string plyTextVertexHeader(std::int64_t vertices);

// Appends "\n%f %f %f %d %d %d 255": six decimals, colours as given.
void appendVertexRecord(std::string& out, double x, double y, double z, int red, int green, int blue);

}  // namespace ornapcl

#endif

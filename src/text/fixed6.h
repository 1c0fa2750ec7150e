// Doubles as printf's "%f" prints them (six decimals, rounded half to even
// on the exact value), but locale-free.
#ifndef ORNAPCL_TEXT_FIXED6_H
#define ORNAPCL_TEXT_FIXED6_H

#include <cstddef>
#include <string>

namespace ornapcl {

// Longest "%f" of a double: 309 integer digits, a sign, a point and six decimals.
constexpr std::size_t kFixed6Max = 330;

// Writes "%f" of `value` at `p`, which has room for kFixed6Max bytes; returns the end.
char* writeFixed6(char* p, double value);

// Appends "%f" of `value`.
void appendFixed6(std::string& out, double value);

}  // namespace ornapcl

#endif

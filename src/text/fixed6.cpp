#include "text/fixed6.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ornapcl {
namespace {

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Wide;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* writeUnsigned(char* p, std::uint64_t v) {
    char digits[20];
    char* d = digits + sizeof digits;
    while (v >= 100) {
        d -= 2;
        std::memcpy(d, kDigitPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        d -= 2;
        std::memcpy(d, kDigitPairs + 2 * v, 2);
    } else {
        *--d = static_cast<char>('0' + v);
    }
    const auto length = static_cast<std::size_t>(digits + sizeof digits - d);
    std::memcpy(p, d, length);
    return p + length;
}

// std::to_chars' general fixed-precision path dominates the converter's
// time (with it alone a 1M-point conversion takes 36% longer, CPU time,
// median of 30); the coordinates of scans take this exact one instead. The double is
// m / 2^shift exactly, so m * 10^6 / 2^shift in 128-bit integers, rounded
// half to even as to_chars and printf round, gives the six-decimal digits.
// nullptr from 2^63 millionths (about 9.2e12) up, for infinities and NaN:
// the general path.
char* writeFixed6Exact(char* p, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0x7FF) return nullptr;
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int shift = 1074;
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        shift = 1075 - biased;
    }
    if (shift <= 0) return nullptr;
    std::uint64_t micro = 0;  // shift >= 74: below 2^73 / 2^74 = 0.5 millionths, rounds to 0
    if (shift < 74) {
        const Wide scaled = static_cast<Wide>(mantissa) * 1000000u;
        const Wide whole = scaled >> shift;
        if ((whole >> 63) != 0) return nullptr;
        micro = static_cast<std::uint64_t>(whole);
        const Wide rest = scaled - (whole << shift);
        const Wide half = static_cast<Wide>(1) << (shift - 1);
        if (rest > half || (rest == half && (micro & 1) != 0)) ++micro;
    }
    if ((bits >> 63) != 0) *p++ = '-';  // "-0.000000" too, as printf writes it
    p = writeUnsigned(p, micro / 1000000);
    *p++ = '.';
    const auto fraction = static_cast<unsigned>(micro % 1000000);
    std::memcpy(p, kDigitPairs + 2 * (fraction / 10000), 2);
    std::memcpy(p + 2, kDigitPairs + 2 * (fraction / 100 % 100), 2);
    std::memcpy(p + 4, kDigitPairs + 2 * (fraction % 100), 2);
    return p + 6;
}
#else
char* writeFixed6Exact(char*, double) { return nullptr; }
#endif

}  // namespace

char* writeFixed6(char* p, double value) {
    if (char* end = writeFixed6Exact(p, value)) return end;
    if (std::isnan(value)) {
        const char* text = std::signbit(value) ? "-nan" : "nan";
        const std::size_t length = std::strlen(text);
        std::memcpy(p, text, length);  // NOLINT(bugprone-not-null-terminated-result): text, not a C string
        return p + length;
    }
    return std::to_chars(p, p + kFixed6Max, value, std::chars_format::fixed, 6).ptr;
}

void appendFixed6(std::string& out, double value) {
    char buffer[kFixed6Max];
    out.append(buffer, writeFixed6(buffer, value));
}

}  // namespace ornapcl

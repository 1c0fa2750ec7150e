// Numbers read from text in the "C" locale, whatever locale the host has set.
// atof and atoi: the longest leading number of the text (after leading white
// space), 0 when there is none; bad numbers are never reported. Every integer
// read from a file's text goes through scanDigits and isDigit below.
#ifndef ORNAPCL_TEXT_NUMBER_PARSE_H
#define ORNAPCL_TEXT_NUMBER_PARSE_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#if defined(_MSC_VER) && !defined(__clang__)
#    include <intrin.h>
#endif

namespace ornapcl {

// '0' to '9', nothing else.
constexpr bool isDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// White space as isspace has it in the "C" locale.
constexpr bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The run of digits at `p` (up to `end`), its value saturated at `limit` (at
// least 9) in `value`; returns the run's end, `p` itself when no digit starts it.
inline const char* scanDigits(const char* p, const char* end, std::uint64_t limit, std::uint64_t& value) {
    std::uint64_t v = 0;
    for (; p != end && isDigit(*p); ++p) {
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        v = v > (limit - digit) / 10 ? limit : v * 10 + digit;
    }
    value = v;
    return p;
}

// atoi, with out-of-range values clamped to INT_MIN or INT_MAX as strtol clamps.
int parseAtoi(std::string_view text);

// A count: an optional '+', then the leading digits, saturated at 2^64 - 1; 0
// when no digit comes first (a negative count among them).
std::uint64_t parseCount(std::string_view text);

// atof: decimal and hexadecimal floats, inf, infinity, nan, nan(...); correctly rounded.
double parseAtof(std::string_view text);

namespace detail {

// Appends the run of digits at `q` (up to `end`) to `mantissa` and returns the
// run's end. Eight bytes at a time where the text allows: no branch per digit.
// Measured (1M points, CPU time of one read, median of 40): an ASCII PLY layer
// takes 6% longer with the digit loop alone (a PTX conversion no longer).
inline const char* appendDigits(const char* q, const char* end, std::uint64_t& mantissa) {
#if (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) || defined(_WIN32)
    static constexpr std::uint64_t kScale[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    while (end - q >= 8) {
        std::uint64_t word;
        std::memcpy(&word, q, 8);
        const std::uint64_t values = word ^ 0x3030303030303030u;  // digits become 0..9
        // High bit of each byte whose value is not 0..9; no carry crosses bytes.
        const std::uint64_t nonDigit =
            (((values & 0x7F7F7F7F7F7F7F7Fu) + 0x7676767676767676u) | values) & 0x8080808080808080u;
        int count = 8;
        if (nonDigit != 0) {
#    if defined(_MSC_VER) && !defined(__clang__)
            unsigned long bit;
            _BitScanForward64(&bit, nonDigit);
            count = static_cast<int>(bit >> 3);
#    else
            count = __builtin_ctzll(nonDigit) >> 3;
#    endif
        }
        if (count == 0) return q;
        // The digits moved to the top bytes, zeros below them: the same number in
        // eight places, combined in three multiplications.
        std::uint64_t v = values << (8 * (8 - count));
        v = v * 10 + (v >> 8);
        v = (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
             (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
            32;
        mantissa = mantissa * kScale[count] + v;
        q += count;
        if (count < 8) return q;
    }
#endif
    while (q != end && isDigit(*q)) mantissa = mantissa * 10 + static_cast<unsigned>(*q++ - '0');
    return q;
}

}  // namespace detail

// The plain decimals data files are made of, read without the general parser:
// [-]digits[.digits] with 1 to 19 digits whose value m / 10^k has m <= 2^53 and
// k <= 22. Both are exact doubles, so one IEEE division rounds the quotient
// exactly as atof does (Clinger's fast path). Returns the end of the number, or
// nullptr for any other text, or when the number may go on ("1e5", "0x1"):
// parseAtof decides those. Measured (1M points, CPU time, median of 30): with
// fast_float for every number instead, an ASCII PLY layer takes 23% longer and
// a PTX conversion 28%.
inline const char* parseSimpleDecimal(const char* p, const char* end, double& value) {
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    std::uint64_t mantissa = 0;  // wraps past 19 digits, which are refused below
    const char* q = detail::appendDigits(p, end, mantissa);
    long digits = q - p;
    long fraction = 0;
    if (q != end && *q == '.') {
        const char* first = ++q;
        q = detail::appendDigits(q, end, mantissa);
        fraction = q - first;
        digits += fraction;
    }
    if (digits == 0 || digits > 19 || fraction > 22 || mantissa > (std::uint64_t{1} << 53)) return nullptr;
    if (q != end && ((*q | 0x20) == 'e' || (*q | 0x20) == 'x')) return nullptr;
    static constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double magnitude = static_cast<double>(mantissa);
    if (fraction != 0) magnitude /= kPowers[fraction];  // whole numbers, as colours are, need no division
    value = negative ? -magnitude : magnitude;
    return q;
}

// double to int by truncation toward zero; NaN and values outside the int range
// give INT_MIN, as the x86 conversion instruction does.
inline int truncateToInt(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int>(value);
    return INT_MIN;
}

// double to float, rounded to nearest; values beyond the float range become
// infinities instead of undefined behaviour.
inline float narrowToFloat(double value) {
    // Halfway between FLT_MAX and the next power of two rounds to infinity.
    constexpr double kOverflow = 0x1.ffffffp127;
    if (value >= kOverflow) return std::numeric_limits<float>::infinity();
    if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace ornapcl

#endif

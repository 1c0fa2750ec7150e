// Numbers read by the rules of atof and atoi in the "C" locale, whatever locale
// the host has set: the longest leading number of the text (after leading
// white space), 0 when there is none. Bad numbers are never reported.
#ifndef ORNAPCL_NUMBER_PARSE_H
#define ORNAPCL_NUMBER_PARSE_H

#include <cstdint>
#include <string_view>

namespace ornapcl {

// atof: decimal and hexadecimal floats, inf, infinity, nan, nan(...); correctly rounded.
double parseAtof(std::string_view text);

// The plain decimals data files are made of, read without the general parser:
// [-]digits[.digits] with 1 to 19 digits whose value m / 10^k has m <= 2^53 and
// k <= 22. Both are exact doubles, so one IEEE division rounds the quotient
// exactly as atof does (Clinger's fast path). Returns the end of the number, or
// nullptr for any other text, or when the number may go on ("1e5", "0x1"):
// parseAtof decides those.
inline const char* parseSimpleDecimal(const char* p, const char* end, double& value) {
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    std::uint64_t mantissa = 0;
    const char* q = p;
    while (q != end && static_cast<unsigned char>(*q - '0') <= 9) mantissa = mantissa * 10 + static_cast<unsigned>(*q++ - '0');
    long digits = q - p;
    long fraction = 0;
    if (q != end && *q == '.') {
        const char* first = ++q;
        while (q != end && static_cast<unsigned char>(*q - '0') <= 9) mantissa = mantissa * 10 + static_cast<unsigned>(*q++ - '0');
        fraction = q - first;
        digits += fraction;
    }
    if (digits == 0 || digits > 19 || fraction > 22 || mantissa > (std::uint64_t{1} << 53)) return nullptr;
    if (q != end && ((*q | 0x20) == 'e' || (*q | 0x20) == 'x')) return nullptr;
    static constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double magnitude = static_cast<double>(mantissa) / kPowers[fraction];
    value = negative ? -magnitude : magnitude;
    return q;
}

// atoi, with out-of-range values clamped to INT_MIN or INT_MAX as strtol clamps.
int parseAtoi(std::string_view text);

// double to int by truncation toward zero; NaN and values outside the int range
// give INT_MIN, as the x86 conversion instruction does.
int truncateToInt(double value);

// double to float, rounded to nearest; values beyond the float range become
// infinities instead of undefined behaviour.
float narrowToFloat(double value);

}  // namespace ornapcl

#endif

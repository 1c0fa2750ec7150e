#include "number_parse.h"

#include <climits>
#include <string>

#include <fast_float/fast_float.h>

#include "platform/c_locale.h"

namespace ornapcl {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text forms fast_float reads exactly as strtod does: an optional '-',
// then digits or '.' and a digit, and no hexadecimal prefix.
bool fastFloatAgrees(const char* p, const char* end) {
    if (p != end && *p == '-') ++p;
    if (p == end) return false;
    if (*p == '.') return p + 1 != end && isDigit(p[1]);
    if (!isDigit(*p)) return false;
    return !(*p == '0' && p + 1 != end && (p[1] == 'x' || p[1] == 'X'));
}

}  // namespace

double parseAtof(std::string_view text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    double simple = 0.0;
    if (parseSimpleDecimal(begin, end, simple)) return simple;
    if (fastFloatAgrees(begin, end)) {
        double value = 0.0;
        const auto result = fast_float::from_chars(begin, end, value);
        if (result.ec == std::errc()) return value;
    }
    // Rare forms (white space, '+', hexadecimal, inf, nan, out of range) go to
    // the C library itself, which needs a terminated copy that stops at a NUL.
    return platform::strtodC(std::string(text.substr(0, text.find('\0'))).c_str());
}

int parseAtoi(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long magnitude = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > static_cast<long long>(INT_MAX) + 1) break;  // clamped below anyway
    }
    if (negative) return magnitude > static_cast<long long>(INT_MAX) ? INT_MIN : static_cast<int>(-magnitude);
    return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}


}  // namespace ornapcl

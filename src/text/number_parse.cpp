#include "text/number_parse.h"

#include <climits>
#include <limits>
#include <string>

#include <fast_float/fast_float.h>

#include "platform/c_locale.h"

namespace ornapcl {
namespace {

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
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && isCSpace(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    constexpr auto kIntMax = static_cast<std::uint64_t>(INT_MAX);
    std::uint64_t magnitude = 0;
    scanDigits(p, end, kIntMax + 1, magnitude);
    if (negative) return magnitude > kIntMax ? INT_MIN : -static_cast<int>(magnitude);
    return magnitude > kIntMax ? INT_MAX : static_cast<int>(magnitude);
}

std::uint64_t parseCount(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p != end && *p == '+') ++p;
    std::uint64_t value = 0;
    scanDigits(p, end, std::numeric_limits<std::uint64_t>::max(), value);
    return value;
}

}  // namespace ornapcl

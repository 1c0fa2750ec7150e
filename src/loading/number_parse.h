// Numbers read by the rules of atof and atoi in the "C" locale, whatever locale
// the host has set: the longest leading number of the text (after leading
// white space), 0 when there is none. Bad numbers are never reported.
#ifndef ORNAPCL_NUMBER_PARSE_H
#define ORNAPCL_NUMBER_PARSE_H

#include <string_view>

namespace ornapcl {

// atof: decimal and hexadecimal floats, inf, infinity, nan, nan(...); correctly rounded.
double parseAtof(std::string_view text);

// atoi, with out-of-range values clamped to INT_MIN or INT_MAX as strtol clamps.
int parseAtoi(std::string_view text);

// double to int by truncation toward zero; NaN and values outside the int range
// give INT_MIN, as the x86 conversion instruction does.
int truncateToInt(double value);

}  // namespace ornapcl

#endif

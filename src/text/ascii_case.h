// Letter case by bytes: ASCII letters only, whatever the locale.
#ifndef ORNAPCL_TEXT_ASCII_CASE_H
#define ORNAPCL_TEXT_ASCII_CASE_H

#include <string>
#include <string_view>

namespace ornapcl {

// Upper-cases ASCII letters byte by byte; every other byte stays (toupper in the "C" locale).
inline std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

}  // namespace ornapcl

#endif

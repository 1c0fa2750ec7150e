#include "escape_decoding.h"

#include <cstdint>

namespace orna::test {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `digits` hex digits at text[at], or -1.
long hexNumber(const std::string& text, std::size_t at, int digits) {
    // Checked before any character is read, so an escape cut off by the end of the text gives -1
    // like one with a bad digit.
    if (at + static_cast<std::size_t>(digits) > text.size()) return -1;
    long value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = hexDigit(text[at + static_cast<std::size_t>(i)]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// Picks the shortest form by the size of code: 0x20ac is below 0x10000, so it takes three bytes,
// e2 82 ac. Surrogates are not refused here; the caller sorts them out first.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

}  // namespace

bool wellFormedUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int more = 0;
        // least is the smallest code the chosen length may carry. Bytes c0 80 decode to 0, below
        // 0x80, and are refused as an overlong form.
        std::uint32_t code = 0, least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xe0) == 0xc0) more = 1, code = lead & 0x1fu, least = 0x80;
        else if ((lead & 0xf0) == 0xe0) more = 2, code = lead & 0x0fu, least = 0x800;
        else if ((lead & 0xf8) == 0xf0) more = 3, code = lead & 0x07u, least = 0x10000;
        else return false;
        // The last continuation byte sits at i + more and must exist before the loop reads it.
        if (i + static_cast<std::size_t>(more) >= text.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3fu);
        }
        if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

bool decodeJsonString(const std::string& literal, std::string& bytes, std::string& why) {
    bytes.clear();
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') {
        why = "not between double quotes";
        return false;
    }
    const std::string body = literal.substr(1, literal.size() - 2);
    std::string raw;  // a stretch of unescaped text, checked as UTF-8 as a whole
    const auto flush = [&]() {
        if (!wellFormedUtf8(raw)) return false;
        bytes += raw;
        raw.clear();
        return true;
    };
    for (std::size_t i = 0; i < body.size();) {
        const auto c = static_cast<unsigned char>(body[i]);
        if (c < 0x20 || c == '"') {
            why = "a raw control character or quote at " + std::to_string(i);
            return false;
        }
        if (c != '\\') {
            raw += body[i++];
            continue;
        }
        if (!flush()) {
            why = "raw text that is not UTF-8 before " + std::to_string(i);
            return false;
        }
        if (i + 1 >= body.size()) {
            why = "a backslash at the end";
            return false;
        }
        const char e = body[i + 1];
        // The two strings run in parallel: the character at index k of the first stands for the
        // one at index k of the second.
        static const std::string kSimple = "\"\\/bfnrt", kMeaning = "\"\\/\b\f\n\r\t";
        if (const std::size_t k = kSimple.find(e); k != std::string::npos) {
            bytes += kMeaning[k];
            i += 2;
            continue;
        }
        const long unit = e == 'u' ? hexNumber(body, i + 2, 4) : -1;
        if (unit < 0) {
            why = "an escape the grammar has not at " + std::to_string(i);
            return false;
        }
        i += 6;
        if (unit >= 0xd800 && unit <= 0xdbff) {
            const long low =
                i + 1 < body.size() && body[i] == '\\' && body[i + 1] == 'u' ? hexNumber(body, i + 2, 4) : -1;
            if (low < 0xdc00 || low > 0xdfff) {
                why = "a high surrogate alone";
                return false;
            }
            appendUtf8(bytes, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xd800) << 10) +
                                  (static_cast<std::uint32_t>(low) - 0xdc00));
            i += 6;
        } else if (unit >= 0xdc80 && unit <= 0xdcff) {
            // Written straight to bytes and not through raw, since a byte such as 0x80 alone would
            // fail the UTF-8 check.
            bytes += static_cast<char>(unit - 0xdc00);
        } else if (unit >= 0xdc00 && unit <= 0xdfff) {
            why = "a low surrogate that stands for no byte";
            return false;
        } else {
            appendUtf8(bytes, static_cast<std::uint32_t>(unit));
        }
    }
    if (!flush()) {
        why = "raw text that is not UTF-8 at the end";
        return false;
    }
    return true;
}

bool decodePrintable(const std::string& text, std::string& bytes, std::string& why) {
    bytes.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            why = "a raw control character at " + std::to_string(i);
            return false;
        }
        if (c != '\\') {
            bytes += text[i++];
            continue;
        }
        // A backslash at the end of the text gives '\0', which matches no escape and ends in the
        // failure below.
        const char e = i + 1 < text.size() ? text[i + 1] : '\0';
        static const std::string kSimple = "ntre\\", kMeaning = "\n\t\r\x1b\\";
        if (const std::size_t k = e ? kSimple.find(e) : std::string::npos; k != std::string::npos) {
            bytes += kMeaning[k];
            i += 2;
        } else if (const long value = e == 'x' ? hexNumber(text, i + 2, 2) : -1; value >= 0) {
            bytes += static_cast<char>(value);
            i += 4;
        } else {
            why = "a backslash that starts no escape at " + std::to_string(i);
            return false;
        }
    }
    return true;
}

}  // namespace orna::test

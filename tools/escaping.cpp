/*
 * Makes text of any bytes fit for a one-line message or a JSON string. Both printable and
 * jsonString walk it with utf8Length: a byte that starts no valid sequence is escaped alone and
 * the walk resumes at the next one.
 */
#include "escaping.h"

#include <cstdio>

namespace orna::tool {
namespace {

std::string hexByte(const char* prefix, unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%0*x", prefix, digits, value);
    return text;
}

// Length of the valid UTF-8 sequence at text[at], or 0 when it is not one.
std::size_t utf8Length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    std::size_t length = 0;
    // Narrowed below for four lead bytes: 0xe0 and 0xf0 would allow overlong forms, 0xed
    // surrogates and 0xf4 values above U+10FFFF. Overlong two-byte forms are excluded by starting
    // at 0xc2.
    unsigned low = 0x80, high = 0xbf;  // the range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this must come before the reads below.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
    return length;
}

}  // namespace

std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = utf8Length(text, i);
        // C1 controls, U+0080..U+009F, are 0xc2 0x80..0x9f in UTF-8.
        const bool c1 = length == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        // The backslash is doubled so that a real newline, shown as \n, differs from a backslash
        // followed by an n, shown as \\n.
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == 0x1b) out += "\\e";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c == 0x7f || length == 0) out += hexByte("\\x", c, 2);
        else if (c1) out += hexByte("\\x", c, 2) + hexByte("\\x", static_cast<unsigned char>(text[i + 1]), 2);
        else out.append(text, i, length);
        i += length == 0 ? 1 : length;
    }
    return out;
}

std::string inQuotes(const std::string& path) { return "'" + printable(path) + "'"; }

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8Length(text, i);
            if (length == 0) out += hexByte("\\udc", c, 2);
            else out.append(text, i, length);
            i += length == 0 ? 1 : length;
            continue;
        }
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20) out += hexByte("\\u", c, 4);
        else out.push_back(static_cast<char>(c));
        ++i;
    }
    return out + "\"";
}

}  // namespace orna::tool

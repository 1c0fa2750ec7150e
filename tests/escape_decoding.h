// Readers of the escapes the orna tool writes, for tests and fuzz targets that
// read its text back: written from the documented forms, not from the tool's code.
#ifndef ORNA_TEST_ESCAPE_DECODING_H
#define ORNA_TEST_ESCAPE_DECODING_H

#include <string>

namespace orna::test {

// Whether `text` is well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool wellFormedUtf8(const std::string& text);

// The bytes a JSON string (its quotes included) stands for, read by RFC 8259
// strictly: raw text well-formed UTF-8 with no control character, only the
// grammar's escapes. A surrogate pair gives its code point in UTF-8 and a lone
// \udc80..\udcff the byte 0x80..0xff, as Python's surrogateescape; false, with
// `why`, for anything else (another lone surrogate too).
bool decodeJsonString(const std::string& literal, std::string& bytes, std::string& why);

// The bytes a text of the tool's table and messages stands for: \n \t \r \e
// \\ and \xHH are escapes, every other byte stands for itself; false, with
// `why`, for any other backslash or a control character left raw.
bool decodePrintable(const std::string& text, std::string& bytes, std::string& why);

}  // namespace orna::test

#endif

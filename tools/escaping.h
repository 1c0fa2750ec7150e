// File names and other outside text made safe for where the tool prints them.
#ifndef ORNA_TOOL_ESCAPING_H
#define ORNA_TOOL_ESCAPING_H

#include <string>

namespace orna::tool {

// `text` for a terminal: control characters (C0, DEL and, in UTF-8, C1) are
// written as escapes (\n, \t, \r, \e, \xHH), so that a name cannot move the
// cursor, recolour the screen or break a line of a table. So is each byte that
// is not part of valid UTF-8 (\xHH), and a backslash is doubled: the result is
// valid UTF-8, and the escapes give back every byte of `text`.
std::string printable(const std::string& text);

// printable(path) between single quotes: how the tool's messages name a file.
std::string inQuotes(const std::string& path);

// `text` as a JSON string, quotes included. Valid UTF-8 passes through; each
// byte that is not part of valid UTF-8 becomes \udcXX, the lone surrogate that
// Python's "surrogateescape" decodes it to, so that os.fsencode gives the
// bytes back and "\xff" never reads as "\u00ff" (a valid "ÿ").
std::string jsonString(const std::string& text);

}  // namespace orna::tool

#endif

// File names and other outside text made safe for where the tool prints them.
#ifndef ORNA_TOOL_ESCAPING_H
#define ORNA_TOOL_ESCAPING_H

#include <string>

namespace orna_tool {

// `text` for a terminal: control characters (C0, DEL and, in UTF-8, C1) are
// written as escapes (\n, \t, \r, \e, \xHH), so that a name cannot move the
// cursor, recolour the screen or break a line of a table.
std::string printable(const std::string& text);

// printable(path) between single quotes: how the tool's messages name a file.
std::string inQuotes(const std::string& path);

// `text` as a JSON string, quotes included. Valid UTF-8 passes through; each
// byte of an invalid sequence becomes the code point of the same value
// (\u0080..\u00ff), so the output is always valid JSON.
std::string jsonString(const std::string& text);

}  // namespace orna_tool

#endif

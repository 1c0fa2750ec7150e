#include "text/tokens.h"

#include <cstring>

namespace ornapcl {

std::vector<std::string> dividirCadena(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::size_t splitTokens(std::string_view text, char separator, std::string_view* out, std::size_t capacity) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t count = 0;
    for (;;) {
        const void* hit = p == end ? nullptr : std::memchr(p, separator, static_cast<std::size_t>(end - p));
        const char* tokenEnd = hit ? static_cast<const char*>(hit) : end;
        if (count < capacity) out[count] = std::string_view(p, static_cast<std::size_t>(tokenEnd - p));
        ++count;
        if (!hit) return count;
        p = tokenEnd + 1;
    }
}

}  // namespace ornapcl

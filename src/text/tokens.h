// Splitting lines into tokens.
//
// At a separator character (dividirCadena, splitTokens): every separator ends
// a token: two in a row give an empty token, a leading one an empty first
// token, a trailing one an empty last token, and an empty text is one empty
// token. Nothing is trimmed.
//
// Into words (Words): runs of anything but blanks, tabs, CRs, vertical
// tabs and form feeds; no word is empty.
#ifndef ORNAPCL_TEXT_TOKENS_H
#define ORNAPCL_TEXT_TOKENS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ornapcl {

std::vector<std::string> dividirCadena(std::string_view text, char separator);

// Same rule without allocation: stores views of the first `capacity` tokens in
// `out` and returns how many tokens the text holds in all.
std::size_t splitTokens(std::string_view text, char separator, std::string_view* out, std::size_t capacity);

class Words {
public:
    explicit Words(std::string_view line) : line_(line) {}
    // The next word, empty when none is left.
    std::string_view next() {
        while (at_ < line_.size() && isBlank(line_[at_])) ++at_;
        const std::size_t from = at_;
        while (at_ < line_.size() && !isBlank(line_[at_])) ++at_;
        return line_.substr(from, at_ - from);
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
    std::string_view line_;
    std::size_t at_ = 0;
};

}  // namespace ornapcl

#endif

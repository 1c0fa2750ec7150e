// Splitting lines into tokens at a separator character.
//
// Every separator ends a token: two in a row give an empty token, a leading
// one an empty first token, a trailing one an empty last token, and an empty
// text is one empty token. Nothing is trimmed.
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
std::size_t splitTokens(std::string_view text, char separator, std::string_view* out,
                        std::size_t capacity);

}  // namespace ornapcl

#endif

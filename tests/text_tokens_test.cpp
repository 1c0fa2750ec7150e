/*
 * Runs both splitters, one returning a vector and one filling a caller's array, over a table of
 * texts and expects the same tokens from each. The rule is that every separator ends a token, so n
 * separators give n + 1 tokens, empty ones included.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/tokens.h"
#include "case_name.h"

namespace {

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, BothSplittersAgreeWithTheRule) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(ornapcl::dividirCadena(c.text, ' '), c.tokens);

    std::string_view views[8];
    const std::size_t count = ornapcl::splitTokens(c.text, ' ', views, 8);
    // Fatal on a mismatch, because the loop below indexes c.tokens by this count.
    ASSERT_EQ(count, c.tokens.size());
    for (std::size_t i = 0; i < count && i < 8; ++i) EXPECT_EQ(std::string(views[i]), c.tokens[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitTable,
                         ::testing::Values(SplitCase{"one_token", "abc", {"abc"}},
                                           SplitCase{"empty_text_is_one_empty_token", "", {""}},
                                           SplitCase{"three_tokens", "1 2 3", {"1", "2", "3"}},
                                           SplitCase{"two_blanks_give_empty_token", "1  2", {"1", "", "2"}},
                                           SplitCase{"leading_blank", " 1", {"", "1"}},
                                           SplitCase{"trailing_blank", "1 ", {"1", ""}},
                                           SplitCase{"tab_is_no_separator", "1\t2 3\r", {"1\t2", "3\r"}},
                                           SplitCase{"only_blanks", "  ", {"", "", ""}}),
                         orna::test::caseName);

TEST(SplitTokens, CountsTokensBeyondCapacity) {
    std::string_view views[2];
    // The count covers the whole text, not what was stored: five tokens with room for two, so a
    // caller must compare it with its capacity before indexing.
    EXPECT_EQ(ornapcl::splitTokens("a b c d e", ' ', views, 2), 5u);
    EXPECT_EQ(views[0], "a");
    EXPECT_EQ(views[1], "b");
}

}  // namespace

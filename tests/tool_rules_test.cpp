// The orna tool's rules that need no process: the escaping of outside text,
// how a tile's label fits its tile, how many conversions fit the limit of
// open files.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "case_name.h"
#include "descriptor_budget.h"
#include "escape_decoding.h"
#include "escaping.h"
#include "tile_label.h"

namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------
// Escaping: lossless in both forms, and only text a terminal and a strict JSON reader take

struct EscapeCase {
    const char* name;
    std::string text;       // the bytes of a name
    // A backslash of the name is doubled here, so that a name holding the four characters \xff
    // stays distinct from one holding the byte 0xff.
    std::string printable;  // as the table and the messages show it
    std::string json;       // as --json writes it
};
// Without this, GoogleTest would describe a failing case by the raw bytes of the struct.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class Escaping : public ::testing::TestWithParam<EscapeCase> {};

// Compares both forms with the table, then decodes each one again. The comparison pins the
// spelling, and the way back shows that no two of these names could be confused.
TEST_P(Escaping, IsExactAndGivesEveryByteBack) {
    const EscapeCase& c = GetParam();
    const std::string shown = orna::tool::printable(c.text), json = orna::tool::jsonString(c.text);
    EXPECT_EQ(shown, c.printable);
    EXPECT_EQ(json, c.json);
    EXPECT_TRUE(orna::test::wellFormedUtf8(shown)) << shown;
    std::string back, why;
    // ASSERT, since the comparison of `back` means nothing once decoding has failed.
    ASSERT_TRUE(orna::test::decodePrintable(shown, back, why)) << why;
    EXPECT_EQ(back, c.text);
    ASSERT_TRUE(orna::test::decodeJsonString(json, back, why)) << why;
    EXPECT_EQ(back, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Escaping,
    ::testing::Values(
        EscapeCase{"plain", "b.RGB.ply", "b.RGB.ply", "\"b.RGB.ply\""},
        EscapeCase{"backslash", "a\\b", "a\\\\b", "\"a\\\\b\""},
        EscapeCase{"backslash_that_looks_like_an_escape", "b.\\xff.ply", "b.\\\\xff.ply", "\"b.\\\\xff.ply\""},
        EscapeCase{"byte_that_is_not_utf8", "b.\xff.ply", "b.\\xff.ply", "\"b.\\udcff.ply\""},
        EscapeCase{"the_letter_that_byte_once_read_as", "b.\xc3\xbf.ply", "b.\xc3\xbf.ply", "\"b.\xc3\xbf.ply\""},
        EscapeCase{"cut_sequence", "\xe2\x82z", "\\xe2\\x82z", "\"\\udce2\\udc82z\""},
        EscapeCase{"encoded_surrogate", "\xed\xb3\xbf", "\\xed\\xb3\\xbf", "\"\\udced\\udcb3\\udcbf\""},
        EscapeCase{"overlong_slash", "\xc0\xaf", "\\xc0\\xaf", "\"\\udcc0\\udcaf\""},
        EscapeCase{"four_byte_character", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
        EscapeCase{"terminal_controls", "\x1b[2J\n\t\r\x01", "\\e[2J\\n\\t\\r\\x01", "\"\\u001b[2J\\n\\t\\r\\u0001\""},
        EscapeCase{"c1_control",
                   "\xc2\x9b"
                   "1m",
                   "\\xc2\\x9b1m",
                   "\"\xc2\x9b"
                   "1m\""},
        EscapeCase{"delete", "\x7f", "\\x7f", "\"\x7f\""},
        EscapeCase{"quote", "say \"x\"", "say \"x\"", "\"say \\\"x\\\"\""},
        EscapeCase{"nul", "a\0b"s, "a\\x00b", "\"a\\u0000b\""}),
    orna::test::caseName);

// ---------------------------------------------------------------------------
// A snapshot tile's label, fitted to its tile

struct LabelCase {
    const char* name;
    // The width the label may take, in the unit the measuring function returns.
    double room;
    std::string text;  // what is drawn
    int fontSize;
};
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class TileLabels : public ::testing::TestWithParam<LabelCase> {};

// A renderer whose characters are each 0.6 of the font size wide.
double fixedWidth(const std::string& text, int fontSize) {
    std::size_t widest = 0;
    // `<=` lets the pass after a final newline run; min turns "no newline" into the end of the
    // text, after which `at` is size + 1 and the loop ends. An empty text measures 0.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        widest = std::max(widest, end - at);
        at = end + 1;
    }
    return 0.6 * fontSize * static_cast<double>(widest);
}

TEST_P(TileLabels, TakeTheLargestSizeThatFitsThenLines) {
    const LabelCase& c = GetParam();
    const orna::tool::TileLabel fitted =
        orna::tool::fitTileLabel("2/4  REFLECTANCE  (reflectance)  24576 points", c.room, fixedWidth);
    EXPECT_EQ(fitted.text, c.text);
    EXPECT_EQ(fitted.fontSize, c.fontSize);
}

// 44 characters on one line; "(reflectance)", 13, the widest of its parts.
const std::string kLabelLines = "2/4\nREFLECTANCE\n(reflectance)\n24576 points";

// At 0.6 per character the 45 characters on one line need 297 at size 11 and 324 at size 12, so
// room for 300 gives 11. Room for 140 is too little for one line even at 9 (243), so the label is
// split; its widest line would fit at 16 (124.8), but split labels stop at 12. Room for 80 takes
// 10 (78, where 11 needs 85.8). At 20 even size 9 is too wide (70.2) and is used all the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, TileLabels,
    ::testing::Values(LabelCase{"room_for_the_largest", 620, "2/4  REFLECTANCE  (reflectance)  24576 points", 16},
                      LabelCase{"a_smaller_size_on_one_line", 300, "2/4  REFLECTANCE  (reflectance)  24576 points", 11},
                      LabelCase{"lines_no_larger_than_twelve", 140, kLabelLines, 12},
                      LabelCase{"lines_as_large_as_fit", 80, kLabelLines, 10},
                      LabelCase{"nothing_fits_the_smallest_lines", 20, kLabelLines, 9}),
    orna::test::caseName);

// ---------------------------------------------------------------------------
// Conversions at once within the limit of open files

struct RoomCase {
    const char* name;
    int wanted;
    std::uint64_t limit;
    // Descriptors in use before a conversion starts; they count against the limit.
    int open;
    int fit;
};
void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }

class DescriptorBudget : public ::testing::TestWithParam<RoomCase> {};

TEST_P(DescriptorBudget, LeavesEachConversionItsFilesAndSomeToSpare) {
    const RoomCase& c = GetParam();
    EXPECT_EQ(orna::tool::conversionsWithin(c.wanted, {c.limit, c.open}), c.fit);
}

// The largest value of the type: adding to it would wrap, and so would narrowing it to int.
constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// The expected number is (limit - open - 8) / 3, rounded down, at most `wanted` and at least 1. A
// limit of 24 with 3 open gives 13 / 3 = 4, and with 9 open 7 / 3 = 2. In the last two cases the
// subtraction would go below zero, which in unsigned arithmetic would be a huge number of
// conversions instead of the expected 1.
INSTANTIATE_TEST_SUITE_P(Cases, DescriptorBudget,
                         ::testing::Values(RoomCase{"unlimited", 2000, kUnlimited, 3, 2000},
                                           RoomCase{"default_soft_limit", 2000, 1024, 3, (1024 - 3 - 8) / 3},
                                           RoomCase{"room_to_spare", 4, 1024, 3, 4},
                                           RoomCase{"small_limit", 64, 24, 3, 4},
                                           RoomCase{"descriptors_already_open_count", 64, 24, 9, 2},
                                           RoomCase{"no_room_still_one", 8, 6, 3, 1},
                                           RoomCase{"limit_below_what_is_open", 8, 2, 3, 1}),
                         orna::test::caseName);

}  // namespace

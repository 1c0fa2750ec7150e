// The orna tool's rules that need no process: the escaping of outside text,
// its verdicts on a file's first bytes, how many conversions fit the limit of
// open files.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "descriptor_budget.h"
#include "escape_decoding.h"
#include "escaping.h"
#include "tool_files.h"

namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------
// Escaping: lossless in both forms, and only text a terminal and a strict JSON reader take

struct EscapeCase {
    const char* name;
    std::string text;       // the bytes of a name
    std::string printable;  // as the table and the messages show it
    std::string json;       // as --json writes it
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class Escaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escaping, IsExactAndGivesEveryByteBack) {
    const EscapeCase& c = GetParam();
    const std::string shown = orna_tool::printable(c.text), json = orna_tool::jsonString(c.text);
    EXPECT_EQ(shown, c.printable);
    EXPECT_EQ(json, c.json);
    EXPECT_TRUE(ornatest::wellFormedUtf8(shown)) << shown;
    std::string back, why;
    ASSERT_TRUE(ornatest::decodePrintable(shown, back, why)) << why;
    EXPECT_EQ(back, c.text);
    ASSERT_TRUE(ornatest::decodeJsonString(json, back, why)) << why;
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
    [](const ::testing::TestParamInfo<EscapeCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// A file's first bytes, and the size its metadata says

struct HeadCase {
    const char* name;
    bool ply;  // plyHeadProblem, else ptxHeadProblem
    std::string path, head;
    std::uint64_t size;
    std::string problem;
};
void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

class FileHeads : public ::testing::TestWithParam<HeadCase> {};

TEST_P(FileHeads, AreJudgedOnWhatWasReadNotOnTheSize) {
    const HeadCase& c = GetParam();
    EXPECT_EQ(
        c.ply ? orna_tool::plyHeadProblem(c.path, c.head, c.size) : orna_tool::ptxHeadProblem(c.path, c.head, c.size),
        c.problem);
}

const std::string kPlyHead = "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n1\n";

INSTANTIATE_TEST_SUITE_P(Cases, FileHeads,
                         ::testing::Values(
                             // A file rewritten between its size and its read, or a file of /sys.
                             HeadCase{"ply_whose_read_gives_nothing", true, "s.ply", "", 4096,
                                      "'s.ply' is empty: reading it gives no byte, though its size says 4096"},
                             HeadCase{"ptx_whose_read_gives_nothing", false, "s.ptx", "", 10,
                                      "'s.ptx' is empty: reading it gives no byte, though its size says 10"},
                             HeadCase{"empty_ply", true, "e.ply", "", 0, "'e.ply' is empty"},
                             HeadCase{"ply_that_shrank", true, "a.ply", kPlyHead.substr(0, 20), 900, ""},
                             HeadCase{"ply_that_grew", true, "a.ply", kPlyHead, 4, ""},
                             HeadCase{"line_end_alone", true, "n.ply", "\n", 1,
                                      "'n.ply' is not a PLY file: its first line is not \"ply\""},
                             HeadCase{"ptx_counts", false, "s.ptx", "3\n2\n", 4, ""}),
                         [](const ::testing::TestParamInfo<HeadCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Conversions at once within the limit of open files

struct RoomCase {
    const char* name;
    int wanted;
    std::uint64_t limit;
    int open;
    int fit;
};
void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }

class DescriptorBudget : public ::testing::TestWithParam<RoomCase> {};

TEST_P(DescriptorBudget, LeavesEachConversionItsFilesAndSomeToSpare) {
    const RoomCase& c = GetParam();
    EXPECT_EQ(orna_tool::conversionsWithin(c.wanted, {c.limit, c.open}), c.fit);
}

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(Cases, DescriptorBudget,
                         ::testing::Values(RoomCase{"unlimited", 2000, kUnlimited, 3, 2000},
                                           RoomCase{"default_soft_limit", 2000, 1024, 3, (1024 - 3 - 8) / 3},
                                           RoomCase{"room_to_spare", 4, 1024, 3, 4},
                                           RoomCase{"small_limit", 64, 24, 3, 4},
                                           RoomCase{"descriptors_already_open_count", 64, 24, 9, 2},
                                           RoomCase{"no_room_still_one", 8, 6, 3, 1},
                                           RoomCase{"limit_below_what_is_open", 8, 2, 3, 1}),
                         [](const ::testing::TestParamInfo<RoomCase>& param) { return std::string(param.param.name); });

}  // namespace

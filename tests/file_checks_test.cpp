// The clients' checks of a file's first bytes (cloud/file_checks.h): judged
// on what was read, not on the size, and by the reader's own header grammar
// and the converter's count rule. python/tests/test_file_checks.py feeds the
// same kinds of files to the tool, the package and the library itself.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "case_name.h"
#include "cloud/file_checks.h"

namespace {

using ornapcl::FileProblem;

struct HeadCase {
    const char* name;
    bool ply;  // judgePlyHead, else judgePtxHead
    std::string head;
    std::uint64_t size;   // kWhole: the head's own
    std::string problem;  // the reason; "" when it passes
};
constexpr std::uint64_t kWhole = UINT64_MAX;
void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

class FileHeads : public ::testing::TestWithParam<HeadCase> {};

TEST_P(FileHeads, AreJudgedOnWhatWasReadNotOnTheSize) {
    const HeadCase& c = GetParam();
    const std::uint64_t size = c.size == kWhole ? c.head.size() : c.size;
    const ornapcl::FileVerdict v = c.ply ? ornapcl::judgePlyHead(c.head, size) : ornapcl::judgePtxHead(c.head, size);
    EXPECT_EQ(v.reason, c.problem);
    EXPECT_EQ(v.ok(), c.problem.empty());
    EXPECT_EQ(v.ok(), v.problem == FileProblem::none);
}

const std::string kPlyHead = "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n1\n";
const std::string kPlyRest = "format ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n1\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, FileHeads,
    ::testing::Values(
        // A file rewritten between its size and its read, or a file of /sys.
        HeadCase{"ply_whose_read_gives_nothing", true, "", 4096,
                 "is empty: reading it gives no byte, though its size says 4096"},
        HeadCase{"ptx_whose_read_gives_nothing", false, "", 10,
                 "is empty: reading it gives no byte, though its size says 10"},
        HeadCase{"empty_ply", true, "", 0, "is empty"},
        HeadCase{"ply_that_shrank", true, kPlyHead.substr(0, 20), 900, ""},
        HeadCase{"ply_that_grew", true, kPlyHead, 4, ""},
        HeadCase{"line_end_alone", true, "\n", 1, "is not a PLY file: its first line is not \"ply\""},
        HeadCase{"ptx_counts", false, "3\n2\n", 4, ""},
        // The reader needs no "ply" line and splits words at any blank: what it reads passes.
        HeadCase{"blank_after_ply", true, "ply \n" + kPlyRest, kWhole, ""},
        HeadCase{"byte_order_mark_before_ply", true, "\xEF\xBB\xBFply\n" + kPlyRest, kWhole, ""},
        HeadCase{"vertical_tab_between_words", true, "ply\nelement\vvertex 1\nend_header\n1 2 3\n", kWhole, ""},
        HeadCase{"line_ends_crlf", true, "ply\r\nelement vertex 1\r\nend_header\r\n1 2 3\r\n", kWhole, ""},
        HeadCase{"vertex_only_in_a_comment", true, "ply\ncomment element vertex 1\nend_header\n1 2 3\n", kWhole,
                 "is a PLY file without a vertex element: it holds no points"},
        HeadCase{"header_past_the_read", true, "ply\ncomment " + std::string(200, 'c'), 90000, ""},
        // Counts as the converter reads them (atof): hexadecimal, fractions whose product is a point.
        HeadCase{"hexadecimal_columns", false, "0x2\n2\n", kWhole, ""},
        HeadCase{"half_a_column_by_four_rows", false, "0.5\n4\n", kWhole, ""},
        HeadCase{"no_point_declared", false, "0\n5\n", kWhole,
                 "is not a PTX scan: its first two lines are not the column and row counts"},
        HeadCase{"byte_order_mark_before_counts", false,
                 "\xEF\xBB\xBF"
                 "3\n2\n",
                 kWhole, "is not a PTX scan: its first two lines are not the column and row counts"},
        HeadCase{"one_count_line", false, "3\n", kWhole,
                 "is not a PTX scan: its first two lines are not the column and row counts"}),
    orna::test::caseName);

}  // namespace

// Where the lines of a PTX file belong, scan after scan: counts of scans,
// declared points and point lines for layouts drawn by hand.
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/ptx_layout.h"
#include "case_name.h"

namespace {

using ornapcl::PtxLayout;
using ornapcl::PtxLayoutSummary;

// Ten header lines declaring columns x rows, then `points` point lines.
std::string scan(const std::string& columns, const std::string& rows, int points) {
    // The counts are strings so that a case can pass "1e300", "nan" or "-2" as well as plain
    // numbers. The matrix is the identity.
    std::string text = columns + "\n" + rows + "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1";
    // The break goes before each point line, so the text ends without one and callers join scans
    // with "\n". An extra "\n" would add an empty line, which counts as a point while the block is
    // still open.
    for (int i = 0; i < points; ++i) text += "\n" + std::to_string(i) + " 0 0 0.5";
    return text;
}

PtxLayoutSummary layOut(const std::string& text, bool allScans) {
    PtxLayout layout(allScans);
    std::istringstream in(text);
    // getline strips the '\n' but keeps a '\r', so the layout sees " \r" as it stands in the
    // blank-lines case.
    std::string line;
    while (!layout.done() && std::getline(in, line)) layout.take(line);
    return layout.summary();
}

struct LayoutCase {
    const char* name;
    std::string text;
    bool allScans;
    // `declared` sums columns x rows over the converted scans, while `points` counts the lines
    // really present: a full 2 x 2 block and a 10 x 10 one cut off after 2 lines give 104 and 6.
    std::int64_t scans, declared, points;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase. A failure then shows the case's name.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// A declared count too large for 64 bits is held at this value. The block then never fills, and
// the next scan's ten header lines and its point count as points: 2 + 10 + 1.
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

class PtxLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PtxLayoutTable, CountsScansAndPoints) {
    const LayoutCase& c = GetParam();
    const PtxLayoutSummary s = layOut(c.text, c.allScans);
    EXPECT_EQ(s.scans, c.scans);
    EXPECT_EQ(s.declared, c.declared);
    EXPECT_EQ(s.points, c.points);
}

// The scans a file holds are those an all-scans reading converts, whether the
// layout converts them all or the first alone.
TEST_P(PtxLayoutTable, SeesEveryScanWhateverItConverts) {
    const LayoutCase& c = GetParam();
    const std::int64_t all = layOut(c.text, true).scans;
    for (const bool allScans : {false, true}) {
        PtxLayout layout(allScans);
        std::istringstream in(c.text);
        // Unlike layOut, this loop does not stop at done(), so the layout also sees the scans
        // after the last one it converts. For first_of_two, scansSeen() is 2 while the summary
        // stays at 1 scan and 4 points.
        for (std::string line; std::getline(in, line);) layout.take(line);
        EXPECT_EQ(layout.scansSeen(), all) << (allScans ? "all scans" : "the first");
        EXPECT_EQ(layout.summary(), layOut(c.text, allScans))
            << "the lines after the last one converted change nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PtxLayoutTable,
    ::testing::Values(
        LayoutCase{"first_of_two", scan("2", "2", 4) + "\n" + scan("3", "1", 3), false, 1, 4, 4},
        LayoutCase{"both_of_two", scan("2", "2", 4) + "\n" + scan("3", "1", 3), true, 2, 7, 7},
        LayoutCase{"blank_lines_between_and_after", scan("2", "1", 2) + "\n\n \r\n" + scan("1", "1", 1) + "\n\n", true,
                   2, 3, 3},
        LayoutCase{"blank_lines_inside_a_block_are_points", scan("3", "1", 1) + "\n\n\n", true, 1, 3, 3},
        LayoutCase{"cut_off_last_block", scan("2", "2", 4) + "\n" + scan("10", "10", 2), true, 2, 104, 6},
        LayoutCase{"empty_scan_then_a_full_one", scan("0", "5", 0) + "\n" + scan("2", "1", 2), true, 2, 2, 2},
        LayoutCase{"count_beyond_64_bits_takes_the_rest_as_points", scan("1e300", "1", 2) + "\n" + scan("1", "1", 1),
                   true, 1, kMost, 2 + 10 + 1},
        LayoutCase{"trailing_count_lines_alone_are_a_scan_of_none", scan("1", "1", 1) + "\n4\n4", true, 2, 17, 1},
        LayoutCase{"a_lone_trailing_line_is_no_scan", scan("1", "1", 1) + "\n4", true, 1, 1, 1},
        LayoutCase{"one_line_is_no_scan", "7", false, 0, 0, 0},
        LayoutCase{"negative_and_nan_counts_declare_none", scan("-2", "3", 0) + "\n" + scan("nan", "1", 0), true, 2, 0,
                   0}),
    orna::test::caseName);

// Scans of 1 and 3 points against 3 and 1: equal totals, different files.
TEST(PtxLayout, SummariesTellScansApartWhenTheTotalsAgree) {
    const PtxLayoutSummary a = layOut(scan("1", "1", 1) + "\n" + scan("3", "1", 3), true);
    const PtxLayoutSummary b = layOut(scan("3", "1", 3) + "\n" + scan("1", "1", 1), true);
    EXPECT_EQ(a.points, b.points);
    EXPECT_EQ(a.declared, b.declared);
    // Scans, declared and points are 2, 4 and 4 on both sides, so the summary must also compare
    // something that depends on how the points are split among the scans.
    EXPECT_NE(a, b);
    EXPECT_EQ(a, layOut(scan("1", "1", 1) + "\n" + scan("3", "1", 3), true));
}

// The matrix of each scan, read from its own lines 6 to 9, row-vector.
TEST(PtxLayout, EachScanHasItsOwnTransform) {
    PtxLayout layout(true);
    const std::string text =
        "1\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n0 1 0 0\n-1 0 0 0\n0 0 2 0\n10 20 30 1\n1 2 3 0.5\n" + scan("1", "1", 1);
    std::istringstream in(text);
    std::string line;
    std::vector<std::vector<double>> moved;
    while (std::getline(in, line))
        if (layout.take(line) == ornapcl::PtxLineRole::point) {
            double x = 1, y = 2, z = 3;
            // The transform is read right after its point line, before the next header brings
            // another matrix. The fixed point (1, 2, 3) is moved, not the line's own coordinates.
            layout.transform().apply(x, y, z);
            moved.push_back({x, y, z});
        }
    // Fatal on a mismatch, because the checks below index both entries.
    ASSERT_EQ(moved.size(), 2u);
    // [1 2 3 1] . M: x' = -y + 10, y' = x + 20, z' = 2z + 30.
    EXPECT_EQ(moved[0], (std::vector<double>{8, 21, 36}));
    // The second matrix is the identity. One left over from the first scan would give 8, 21, 36
    // again.
    EXPECT_EQ(moved[1], (std::vector<double>{1, 2, 3}));
}

}  // namespace

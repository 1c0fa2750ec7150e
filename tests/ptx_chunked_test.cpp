// PTX conversion on several threads against the same conversion on one: for a
// table of scan files, in each way of converting them, the file written, the
// messages and the outcome are those of one thread, wherever the chunks cut
// the lines; and a file that changes between the passes fails as it does on one.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/ptx_conversion.h"
#include "case_name.h"
#include "fault_support.h"
#include "test_support.h"
#include "text/line_reader.h"

namespace {

using TORVEN_PCL::ConvertOptions;
using TORVEN_PCL::ConvertResult;
using TORVEN_PCL::NoReturnPolicy;

// How a scan is converted: through ptx2ply's path or convertScan's.
struct Way {
    const char* name;
    bool ptx2ply;
    bool intensityColour;
    bool allScans;
    bool registered;
    NoReturnPolicy noReturns;
};

const Way kWays[] = {
    {"ptx2ply", true, true, false, false, NoReturnPolicy::dropWhenRegistered},
    {"ptx2ply_rgb", true, false, false, false, NoReturnPolicy::dropWhenRegistered},
    {"first_scan", false, true, false, false, NoReturnPolicy::dropWhenRegistered},
    {"all_scans_rgb", false, false, true, false, NoReturnPolicy::dropWhenRegistered},
    {"all_scans_registered", false, true, true, true, NoReturnPolicy::dropWhenRegistered},
    {"first_scan_registered_keeping", false, true, false, true, NoReturnPolicy::keep},
    {"all_scans_local_dropping", false, false, true, false, NoReturnPolicy::drop},
    {"first_scan_rgb_dropping", false, false, false, false, NoReturnPolicy::drop},
};

struct Outcome {
    std::string printed;
    std::string output;
    ConvertResult result;
};

Outcome convert(const std::string& scan, const Way& way, int threads, std::uint64_t chunkBytes) {
    std::filesystem::remove(scan + ".ply");
    Outcome o;
    o.printed = orna::test::captureStdout([&] {
        if (way.ptx2ply) {
            ornapcl::PtxThreads spread;
            spread.threads = threads;
            spread.chunkBytes = chunkBytes;
            ornapcl::convertPtx(scan.c_str(), scan, way.intensityColour, spread);
            return;
        }
        ConvertOptions options;
        options.intensityColour = way.intensityColour;
        options.allScans = way.allScans;
        options.registered = way.registered;
        options.noReturns = way.noReturns;
        options.threads = threads;
        o.result = ornapcl::convertPtxScans(scan.c_str(), options, chunkBytes);
    });
    o.output = orna::test::readFile(scan + ".ply");
    return o;
}

// Where two files first differ, for a message that does not print megabytes.
std::string firstDifference(const std::string& got, const std::string& expected) {
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    const auto around = [at](const std::string& text) {
        const std::size_t from = at < 40 ? 0 : at - 40;
        return "'" + text.substr(from, 80) + "'";
    };
    return "byte " + std::to_string(at) + " of " + std::to_string(got.size()) +
           " (one thread: " + std::to_string(expected.size()) + "): " + around(got) + " against " + around(expected);
}

void expectSame(const Outcome& got, const Outcome& one, const std::string& where) {
    EXPECT_TRUE(got.output == one.output) << where << ": " << firstDifference(got.output, one.output);
    EXPECT_EQ(got.printed, one.printed) << where;
    EXPECT_EQ(got.result.ok, one.result.ok) << where;
    EXPECT_EQ(got.result.error, one.result.error) << where;
    EXPECT_EQ(got.result.scans, one.result.scans) << where;
    EXPECT_EQ(got.result.scansInFile, one.result.scansInFile) << where;
    EXPECT_EQ(got.result.declaredPoints, one.result.declaredPoints) << where;
    EXPECT_EQ(got.result.writtenPoints, one.result.writtenPoints) << where;
    EXPECT_EQ(got.result.droppedPoints, one.result.droppedPoints) << where;
}

// Each way of converting `scan` on one thread, then over chunks of each size
// on the threads `threadsFor` gives it.
void expectAsOnOneThread(const std::string& scan, const std::vector<std::uint64_t>& chunkSizes,
                         const std::function<std::vector<int>(std::uint64_t)>& threadsFor) {
    for (const Way& way : kWays) {
        const Outcome one = convert(scan, way, 1, ornapcl::kPtxChunkBytes);
        for (const std::uint64_t bytes : chunkSizes)
            for (const int threads : threadsFor(bytes))
                expectSame(convert(scan, way, threads, bytes), one,
                           std::string(way.name) + ", chunks of " + std::to_string(bytes) + " bytes on " +
                               std::to_string(threads) + " threads");
    }
}

// A scan's ten header lines: columns, rows, position, axes, and a matrix
// that turns and moves its points (registered conversions show it).
std::string header(int columns, int rows, int shift = 0) {
    return std::to_string(columns) + "\n" + std::to_string(rows) + "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n0 1 0 0\n-1 0 0 0\n" +
           "0 0 1 0\n" + std::to_string(10 + shift) + " 20 -5 1\n";
}

struct ScanFile {
    const char* name;
    std::string text;
};
void PrintTo(const ScanFile& f, std::ostream* os) { *os << f.name; }

// Small files, cut by the chunks at every byte.
const ScanFile kSmallFiles[] = {
    {"four_token_lines", header(3, 2) + "1 2 3 10\n4 5 6 20\n7 8 9 15\n1.5 2.5 3.5 30\n0 0 1 25\n9 9 9 12\n"},
    {"seven_token_lines", header(2, 3) + "1 2 3 0.5 10 20 30\n4 5 6 0.25 40 50 60\n7 8 9 1 70 80 90\n" +
                              "1 1 1 0 1 2 3\n2 2 2 0.75 4 5 6\n3 3 3 0.1 7 8 9"},
    {"six_token_lines", header(4, 1) + "1 2 3 255 0 128\n4 5 6 64 192 255\n7 8 9 1 2 3\n0.5 0.5 0.5 300 -1 7\n"},
    {"three_token_lines", header(2, 2) + "1 1 1\n2 2 2\n3 3 3\n4 4 4\n"},
    // Shapes changing in the block: the range ends at the first other shape,
    // colours and coordinates carry over to the lines without them.
    {"mixed_shapes_and_short_lines",
     header(9, 1) + "1 2 3 10 1 2 3\n4 5 6 20\n7\n\n1 1 1 9 8 7\n5 5 5 40\n2 2\n3 3 3 30 4 5 6\n6 6 6 0\n"},
    {"no_return_points",
     header(8, 1) + "0 0 0 0.9\n0 0 0 0.1\n1\n1 2 3 0.4\n0 0 0 0.5 1 2 3\n\n4 5 6 0.6\n0 0 0 0.7\n2 2\n"},
    // A kept short line ends the range: the intensities after it stay out.
    {"kept_short_line_after_a_point", header(7, 1) + "0 0 0 0.9\n1 2 3 0.4\n5\n7 7 7 0.99\n0 0 0 0.1\n8 8 8 0.2\n9\n"},
    {"two_scans_blank_lines_between", header(2, 2) + "1 1 1 0.1\n2 2 2 0.2\n3 3 3 0.3\n4 4 4 0.4\n\n\n" +
                                          header(3, 1, 5) + "5 5 5 0.9 1 2 3\n0 0 0 0.5 4 5 6\n6 6 6 0.1 7 8 9\n"},
    {"three_scans", header(2, 1) + "1 1 1 5\n0 0 0 6\n" + header(1, 1, 1) + "2 2 2 7\n\n" + header(3, 1, 2) +
                        "3 3 3 8 1 1 1\n4 4 4\n5 5 5 9 2 2 2"},
    {"trailing_blanks_and_crs", header(3, 1) + "1 2 3 0.5 \n4 5 6 0.7  \r\n7 8 9 0.9\r\n \n"},
    {"crlf",
     "2\r\n2\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n1 0 0 0\r\n0 1 0 0\r\n0 0 1 0\r\n3 4 5 1\r\n"
     "1 2 3 0.5 1 2 3\r\n0 0 0 0.2 4 5 6\r\n7 8 9 0.9 7 8 9\r\n1 1 1 0.4 9 9 9\r\n"},
    {"cut_off_block", header(10, 10) + "1 1 1 0.1\n2 2 2 0.2\n0 0 0 0.3\n4 4 4 0.4"},
    {"block_shorter_than_its_lines", header(1, 2) + "1 1 1 0.1\n2 2 2 0.2\n3 3 3 0.3\n4 4 4 0.4\n5 5 5 0.5"},
    {"not_a_number_intensities", header(4, 1) + "1 1 1 nan\n2 2 2 0.5\n3 3 3 nan\n4 4 4 0.25\n"},
    {"header_alone", header(2, 2)},
    {"one_line", "4"},
    {"empty", ""},
};

// Each chunk size on one of 2, 3 and 16 threads (16 costs most to start, on
// every eighth size).
std::vector<int> oneThreadCount(std::uint64_t chunkBytes) {
    return {chunkBytes % 8 == 0 ? 16 : chunkBytes % 2 == 0 ? 2 : 3};
}

class SmallScans : public ::testing::TestWithParam<ScanFile> {};

TEST_P(SmallScans, ConvertAsOnOneThreadWhereverTheChunksCutTheLines) {
    const ScanFile& file = GetParam();
    orna::test::TempDir dir;
    std::vector<std::uint64_t> everyByte;
    for (std::uint64_t bytes = 1; bytes <= file.text.size() + 1; ++bytes) everyByte.push_back(bytes);
    expectAsOnOneThread(dir.write("scan.ptx", file.text), everyByte, oneThreadCount);
}

INSTANTIATE_TEST_SUITE_P(Files, SmallScans, ::testing::ValuesIn(kSmallFiles), orna::test::caseName);

// The third-party scans (several scans, transforms, cut-off blocks, colours
// or none): chunk sizes from a byte up, then strides to the file's size.
class FixtureScans : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureScans, ConvertAsOnOneThread) {
    ORNA_REQUIRE_FIXTURE(fixture, std::string("ptx/") + GetParam());
    orna::test::TempDir dir;
    const std::string text = orna::test::readFile(fixture);
    const std::string scan = dir.write("scan.ptx", text);
    // Some 40 sizes: 16 neighbouring ones (from a byte up in a small file,
    // around a fiftieth of a large one), then strides to the file's size.
    std::vector<std::uint64_t> sizes;
    const std::uint64_t small = std::max<std::uint64_t>(16, text.size() / 50);
    for (std::uint64_t bytes = small > 24 ? small - 15 : 1; bytes <= small; ++bytes) sizes.push_back(bytes);
    for (std::uint64_t bytes = small + 1; bytes <= text.size() + 1; bytes += 1 + text.size() / 24)
        sizes.push_back(bytes);
    sizes.push_back(text.size() / 2 + 1);
    expectAsOnOneThread(scan, sizes, oneThreadCount);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureScans,
                         ::testing::Values("pdal_1.2-with-color.ptx", "pdal_complex-transform.ptx",
                                           "pdal_multiple-and-transform.ptx", "pdal_no-color.ptx", "potree_ripple.ptx",
                                           "thinkbox_simple_xyzrgb_ptx.ptx"),
                         [](const auto& tc) { return orna::test::fixtureTestName(tc.param); });

// Scans of many chunks: most of them inside a block, taken at once; records
// from short lines outgrowing a chunk's buffer before its turn comes.
std::string noReturnScan(int points) {
    std::string text = header(points / 50, 50);
    for (int i = 0; i < points; ++i)
        text += i % 5 == 0    ? "0 0 0 0.5\n"
                : i % 17 == 0 ? "3\n"
                              : std::to_string(i) + ".5 1 2 0." + std::to_string(i % 97) + "\n";
    return text;
}

// A scan's point lines: what follows its ten header lines.
std::string pointLinesOf(const std::string& scan) {
    std::size_t at = 0;
    for (int line = 0; line < 10; ++line) at = scan.find('\n', at) + 1;
    return scan.substr(at);
}

const ScanFile kLargeFiles[] = {
    {"seven_token_lines", orna::test::largeScan(30000)},
    {"every_fifth_point_without_a_return", noReturnScan(30000)},
    {"empty_point_lines", header(1000000, 1) + std::string(100000, '\n')},
    {"two_scans",
     orna::test::largeScan(20000) + "\n\n" + header(200, 100, 3) + pointLinesOf(orna::test::largeScan(15000))},
};

class LargeScans : public ::testing::TestWithParam<ScanFile> {};

TEST_P(LargeScans, ConvertAsOnOneThread) {
    orna::test::TempDir dir;
    expectAsOnOneThread(dir.write("scan.ptx", GetParam().text), {4093, 1u << 16, ornapcl::kPtxChunkBytes},
                        [](std::uint64_t) {
                            return std::vector<int>{2, 3, 16};
                        });
}

// Also run under ThreadSanitizer (the Concurrency tests).
INSTANTIATE_TEST_SUITE_P(Concurrency, LargeScans, ::testing::ValuesIn(kLargeFiles), orna::test::caseName);

// A file that changes between the passes fails on several threads as on one,
// and the earlier output stays.
struct ChangeCase {
    const char* name;
    std::string text;
    bool allScans;
    void (*change)(const std::string& scan);
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

void append(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "a");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

class ChangedBetweenThePasses : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedBetweenThePasses, FailsAsOnOneThread) {
    const ChangeCase& c = GetParam();
    for (const int threads : {1, 3}) {
        orna::test::TempDir dir;
        const std::string scan = dir.write("scan.ptx", c.text);
        dir.write("scan.ptx.ply", "earlier");
        struct Hook {
            const ChangeCase* c;
            std::string scan;
            bool fired;
        } hook{&c, scan, false};
        ConvertOptions options;
        options.allScans = c.allScans;
        options.threads = threads;
        options.context = &hook;
        options.progress = [](double fraction, void* context) {
            Hook& h = *static_cast<Hook*>(context);
            if (fraction == 0.0 && !h.fired) h.c->change(h.scan);
            h.fired = true;
        };
        ConvertResult result;
        const std::string printed =
            orna::test::captureStdout([&] { result = ornapcl::convertPtxScans(scan.c_str(), options, 512); });
        EXPECT_FALSE(result.ok) << threads << " threads";
        EXPECT_EQ(result.error,
                  "'" + scan + "' changed while it was being converted; '" + scan + ".ply' was left as it was")
            << threads << " threads";
        EXPECT_NE(printed.find("\nERROR el fichero de entrada cambio durante la conversion ("), std::string::npos)
            << printed;
        EXPECT_EQ(orna::test::readFile(scan + ".ply"), "earlier") << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedBetweenThePasses,
    ::testing::Values(ChangeCase{"shrinks", orna::test::largeScan(300), false,
                                 [](const std::string& scan) {
                                     const auto size = std::filesystem::file_size(scan);
                                     std::filesystem::resize_file(scan, size - 2000);
                                 }},
                      ChangeCase{"cut_off_block_grows",
                                 orna::test::ptx("100", "100", {"1 1 1 0.5", "2 2 2 0.7"}) + "\n" +
                                     orna::test::largeScan(300).substr(20),
                                 false, [](const std::string& scan) { append(scan, "\n5 5 5 0.5\n6 6 6 0.6"); }},
                      ChangeCase{"scan_appended_under_all_scans", orna::test::largeScan(300), true,
                                 [](const std::string& scan) {
                                     append(scan, std::string("\n1\n0") + orna::test::kPtxHeaderRest);
                                 }}),
    orna::test::caseName);

}  // namespace

// Chunks cut at line ends against the line reader they stand in for: taken one
// after another, the chunks of a text give LineReader's lines of it, whatever
// the chunk size, wherever a line is cut.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/byte_source.h"
#include "text/line_chunks.h"
#include "text/line_reader.h"
#include "case_name.h"

namespace {

using ornapcl::LineChunk;
using ornapcl::LineReader;

std::vector<std::string> readerLines(std::string_view text) {
    ornapcl::platform::MemorySource source(text);
    LineReader reader(source);
    std::vector<std::string> lines;
    for (std::string_view line; reader.next(line);) lines.emplace_back(line);
    return lines;
}

// Reads `text` as a file of `size` bytes: when the text is shorter the file
// has shrunk since its size was taken.
LineChunk::ReadAt readerOf(std::string_view text) {
    return [text](std::uint64_t offset, char* buffer, std::size_t capacity) -> std::size_t {
        if (offset >= text.size()) return 0;
        const std::size_t n = std::min<std::size_t>(capacity, text.size() - offset);
        std::memcpy(buffer, text.data() + offset, n);
        return n;
    };
}

std::vector<std::string> chunkLines(std::string_view text, std::uint64_t size, std::uint64_t chunkBytes) {
    const LineChunk::ReadAt read = readerOf(text);
    std::vector<std::string> lines;
    LineChunk chunk;
    for (std::uint64_t k = 0; k < ornapcl::lineChunkCount(size, chunkBytes); ++k) {
        chunk.load(read, size, chunkBytes, k);
        for (std::string_view line; chunk.next(line);) lines.emplace_back(line);
        EXPECT_EQ(chunk.end(), std::min(size, (k + 1) * chunkBytes)) << "chunk " << k;
    }
    return lines;
}

struct ChunkCase {
    const char* name;
    std::string text;
};
void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

class LineChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(LineChunks, GiveTheReadersLinesAtEveryChunkSize) {
    const std::string& text = GetParam().text;
    const std::vector<std::string> expected = readerLines(text);
    for (std::uint64_t bytes = 1; bytes <= text.size() + 1; ++bytes)
        ASSERT_EQ(chunkLines(text, text.size(), bytes), expected) << "chunks of " << bytes << " bytes";
}

// A file that has shrunk since its size was taken reads as what is left of it.
TEST_P(LineChunks, OfAShrunkFileAreTheLinesLeft) {
    const std::string& text = GetParam().text;
    for (std::size_t left = 0; left < text.size(); left += 1 + text.size() / 7) {
        const std::string rest = text.substr(0, left);
        const std::vector<std::string> expected = readerLines(rest);
        for (std::uint64_t bytes = 1; bytes <= text.size() + 1; bytes += 3)
            ASSERT_EQ(chunkLines(rest, text.size(), bytes), expected) << left << " bytes left, chunks of " << bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineChunks,
    ::testing::Values(ChunkCase{"empty", ""}, ChunkCase{"one_byte", "x"}, ChunkCase{"one_line_break", "\n"},
                      ChunkCase{"line_breaks_only", "\n\n\n\n"},
                      ChunkCase{"lines_ended", "10\n20\n0 0 0\n1.5 -2 3 0.25\n"},
                      ChunkCase{"last_line_unended", "10\n20\n0 0 0\n1.5 -2 3 0.25"},
                      ChunkCase{"crlf", "3\r\n1\r\n1 2 3 0.5\r\n4 5 6 0.5\r\n\r\n"},
                      ChunkCase{"blank_and_short_lines", "\n \n  \n1\n\n12 13\n\n\n123 456 789\n \n"},
                      ChunkCase{"long_and_short", std::string(40, '7') + "\n1\n" + std::string(33, ' ') + "\n\n2"}),
    orna::test::caseName);

// Lines longer than the reader keeps are cut as it cuts them, wherever the
// chunks fall around them.
TEST(LineChunks, CutLinesLongerThanTheReaderKeepsAsItDoes) {
    constexpr std::size_t kMax = LineReader::kMaxLine;
    const std::string text = "1 2 3\n" + std::string(kMax - 1, 'a') + "\n" + std::string(kMax, 'b') + "\n" +
                             std::string(kMax + 1, 'c') + "\n4 5 6\n" + std::string(2 * kMax + 5, 'd') + "\n\n" +
                             std::string(kMax + 3, 'e');
    const std::vector<std::string> expected = readerLines(text);
    ASSERT_EQ(expected.size(), 8u);
    EXPECT_EQ(expected[3].size(), kMax);
    for (const std::uint64_t bytes : {std::uint64_t{997}, std::uint64_t{kMax - 1}, std::uint64_t{kMax},
                                      std::uint64_t{kMax + 1}, std::uint64_t{kMax + 7}, std::uint64_t{3 * kMax}})
        EXPECT_EQ(chunkLines(text, text.size(), bytes), expected) << "chunks of " << bytes << " bytes";
}

}  // namespace

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "text/line_reader.h"
#include "platform/byte_source.h"

namespace {

using ornapcl::LineReader;

std::vector<std::string> allLines(const std::string& text, std::size_t block, std::uint64_t* consumed = nullptr) {
    ornapcl::platform::MemorySource source(text);
    LineReader reader(source, block);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.next(line)) lines.emplace_back(line);
    if (consumed) *consumed = reader.consumed();
    return lines;
}

TEST(LineReader, SameLinesWhateverTheBlockSize) {
    const std::string text = "ply\n\nformat ascii 1.0\r\n" + std::string(300, 'a') + "\nlast";
    const std::vector<std::string> expected = {"ply", "", "format ascii 1.0\r", std::string(300, 'a'), "last"};
    for (std::size_t block : {1u, 2u, 7u, 64u, 1u << 20}) {
        std::uint64_t consumed = 0;
        EXPECT_EQ(allLines(text, block, &consumed), expected) << block;
        EXPECT_EQ(consumed, text.size());
    }
    EXPECT_TRUE(allLines("", 16).empty());
}

// A line longer than the cap keeps its first kMaxLine bytes; the rest of it is
// skipped, never held, and the lines after it are read as usual.
TEST(LineReader, OverlongLinesAreCutAndTheirTailSkipped) {
    const std::size_t cap = LineReader::kMaxLine;
    const std::string longLine = std::string(cap, 'x') + std::string(3 * cap + 5, 'y');
    for (std::size_t block : {4096u, 1u << 20}) {
        std::uint64_t consumed = 0;
        const std::vector<std::string> lines =
            allLines("a\n" + longLine + "\nb\n" + std::string(cap, 'z') + "\n" + longLine, block, &consumed);
        ASSERT_EQ(lines.size(), 5u) << block;
        EXPECT_EQ(lines[0], "a");
        EXPECT_EQ(lines[1], std::string(cap, 'x')) << "cut to the cap";
        EXPECT_EQ(lines[2], "b");
        EXPECT_EQ(lines[3], std::string(cap, 'z')) << "a line of exactly the cap is whole";
        EXPECT_EQ(lines[4], std::string(cap, 'x')) << "a last line without a line end, cut too";
        EXPECT_EQ(consumed, 2 + longLine.size() + 1 + 2 + cap + 1 + longLine.size());
    }
}

TEST(LineReader, RemainderIsWhatFollowsTheLastLine) {
    const std::string text =
        "one\ntwo " + std::string(2 * LineReader::kMaxLine, 't') + "\n" + std::string("binary\0data", 11);
    ornapcl::platform::MemorySource source(text);
    LineReader reader(source, 1024);
    std::string_view line;
    ASSERT_TRUE(reader.next(line));
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line.size(), LineReader::kMaxLine);
    // The cut line's tail is skipped first; the source goes on after the remainder.
    std::string rest(reader.remainder());
    char more[64];
    std::size_t got;
    while ((got = source.read(more, sizeof more)) > 0) rest.append(more, got);
    EXPECT_EQ(rest, std::string("binary\0data", 11));
    EXPECT_EQ(reader.consumed(), text.size() - 11);
}

}  // namespace

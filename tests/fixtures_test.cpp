// The third-party files this tree carries (tests/fixtures): each one listed in
// its README with its size, each one the shared collection's file byte for
// byte, and none under a licence that does not let it travel.
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The cells of the rows of a Markdown table whose first cell is a `quoted` name.
std::map<std::string, std::vector<std::string>> tableRows(const std::string& markdown) {
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream in(markdown);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) {
            const std::size_t first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        }
        const std::string name = cells.front().substr(1, cells.front().size() - 2);
        rows[name] = cells;
    }
    return rows;
}

// "ply/pdal_mesh.ply" for every file of the bundled ply/ and ptx/ directories.
std::set<std::string> bundledFiles() {
    std::set<std::string> files;
    for (const char* kind : {"ply", "ptx"})
        for (const auto& entry : fs::directory_iterator(orna::test::bundledFixturesDir() + "/" + kind))
            files.insert(std::string(kind) + "/" + entry.path().filename().string());
    return files;
}

TEST(FixtureFiles, EveryBundledFileIsListedWithItsSize) {
    const auto listed = tableRows(orna::test::readFile(orna::test::bundledFixturesDir() + "/README.md"));
    const std::set<std::string> files = bundledFiles();
    EXPECT_GE(files.size(), 20u);
    for (const std::string& file : files) {
        const auto row = listed.find(file);
        ASSERT_NE(row, listed.end()) << file << " is not in the README";
        ASSERT_GE(row->second.size(), 5u) << file;
        const std::uintmax_t size = fs::file_size(orna::test::bundledFixturesDir() + "/" + file);
        EXPECT_EQ(row->second[1], std::to_string(size)) << file;
    }
    for (const auto& [name, cells] : listed) EXPECT_EQ(files.count(name), 1u) << name << " is listed but not here";
}

TEST(FixtureFiles, EveryBundledFileIsTheSharedOneByteForByte) {
    ORNA_REQUIRE_SHARED_FIXTURES(shared);
    for (const std::string& file : bundledFiles()) {
        ASSERT_TRUE(fs::is_regular_file(shared + "/" + file)) << file << " is not in the shared collection";
        const std::string ours = orna::test::readFile(orna::test::bundledFixturesDir() + "/" + file);
        EXPECT_TRUE(ours == orna::test::readFile(shared + "/" + file)) << file << " differs from the shared copy";
    }
}

// The shared collection's README gives each file's licence in the last column.
TEST(FixtureFiles, NoFileUnderACopyleftOrNoLicenceIsBundled) {
    ORNA_REQUIRE_SHARED_FIXTURES(shared);
    const auto sharedRows = tableRows(orna::test::readFile(shared + "/README.md"));
    ASSERT_GE(sharedRows.size(), 30u);
    const std::set<std::string> files = bundledFiles();
    int kept = 0;
    for (const auto& [name, cells] : sharedRows) {
        const std::string& licence = cells.back();
        const bool travels =
            licence.find("GPL") == std::string::npos && licence.find("no licence") == std::string::npos;
        const bool bundled = files.count("ply/" + name) + files.count("ptx/" + name) > 0;
        EXPECT_FALSE(bundled && !travels) << name << ": " << licence;
        kept += !travels;
    }
    EXPECT_GE(kept, 1) << "the shared README lists no file that must stay out";
}

}  // namespace

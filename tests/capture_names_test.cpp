// The base path's rule, as values: the search word and the base directory it
// gives, or why it gives none.
#include <string>

#include <gtest/gtest.h>

#include "loading/capture_names.h"
#include "case_name.h"

namespace {

using ornapcl::BasePathError;

// A row with an error leaves the last two fields blank, because they are not compared then.
struct BasePathCase {
    const char* name;
    std::string path;
    BasePathError error;
    std::string searchWord;
    std::string directory;
};
void PrintTo(const BasePathCase& c, std::ostream* os) { *os << c.name; }

class BasePathRule : public ::testing::TestWithParam<BasePathCase> {};

TEST_P(BasePathRule, GivesTheSearchWordAndTheDirectory) {
    const BasePathCase& c = GetParam();
    // The word is what stands before the first ".PLY" of the upper-cased path, back to the
    // separator before it. The directory is the path up to its last separator. So
    // "d/x.ply/base.ply" gives the word X but the directory D/X.PLY.
    const ornapcl::BasePath base = ornapcl::analyseBasePath(c.path);
    EXPECT_EQ(base.error, c.error);
    if (c.error != BasePathError::none) return;
    EXPECT_EQ(base.searchWord, c.searchWord);
    // The directory is stored as a length into `working`: for "/data/scan.ply" the first 5 bytes,
    // "/DATA". Length 0 is a valid answer, the root, and differs from noDirectory.
    EXPECT_EQ(base.working.substr(0, base.directoryLength), c.directory);
}

// A backslash separates only in a path with no "/" at all. In "a\b.ply/c.ply" the first ".ply" has
// no "/" before it, and the later "/" turns the backslash into part of a name, so there is no
// directory.
INSTANTIATE_TEST_SUITE_P(
    Paths, BasePathRule,
    ::testing::Values(BasePathCase{"slashes", "/data/scan.ply", BasePathError::none, "SCAN", "/DATA"},
                      BasePathCase{"backslashes_alone", "C:\\data\\scan.ply", BasePathError::none, "SCAN", "C:\\DATA"},
                      BasePathCase{"root", "/scan.ply", BasePathError::none, "SCAN", ""},
                      // A backslash where a "/" separates is a byte of a name: both are cut at the last "/".
                      BasePathCase{"backslash_in_a_directory_name", "bs/a\\b/facade.ply", BasePathError::none, "FACADE",
                                   "BS/A\\B"},
                      BasePathCase{"backslash_in_the_file_name", "d/x\\scan.ply", BasePathError::none, "X\\SCAN", "D"},
                      BasePathCase{"backslash_after_the_last_slash_of_a_windows_path", "C:/data\\scan.ply",
                                   BasePathError::none, "DATA\\SCAN", "C:"},
                      BasePathCase{"ply_in_a_directory_name", "d/x.ply/base.ply", BasePathError::none, "X", "D/X.PLY"},
                      BasePathCase{"ply_in_a_backslashed_name_with_no_slash_before_it", "a\\b.ply/c.ply",
                                   BasePathError::noDirectory, "", ""},
                      BasePathCase{"empty_word", "d/.ply", BasePathError::none, "", "D"},
                      BasePathCase{"no_separator", "scan.ply", BasePathError::noDirectory, "", ""},
                      BasePathCase{"not_ply", "d/scan.txt", BasePathError::notPly, "", ""}),
    orna::test::caseName);

}  // namespace

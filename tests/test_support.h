// Helpers shared by the tests: temporary directories, small files, stdout capture.
#ifndef ORNA_TEST_SUPPORT_H
#define ORNA_TEST_SUPPORT_H

#include <sys/types.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ORNA_TOOL_PCL.h"
#include "cloud/wrapper_access.h"

namespace orna::test {

using Wrapper = TORVEN_PCL::PointCloudWrapper;
using Access = ornapcl::WrapperAccess;

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes `content` to `name` inside the directory and returns its full path.
    std::string write(const std::string& name, const std::string& content) const;

private:
    std::string path_;
};

std::string readFile(const std::string& path);
// `text` split at its line ends, and a line split at its blanks.
std::vector<std::string> lines(const std::string& text);
std::vector<std::string> words(const std::string& line);

// Sends standard output to /dev/null while it lives (the library's chatter
// in loops and threads); restores it after.
class QuietStdout {
public:
    QuietStdout();
    ~QuietStdout();
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_;
};

// Runs `body` and returns what it printed on standard output.
std::string captureStdout(const std::function<void()>& body);

// The kind queries' answers (hayRGB, hayThermal, hayReflectance, hayAcoustic),
// what they print kept off standard output.
std::array<int, 4> kindQueries(Wrapper& w);

// Sets LC_ALL to a locale whose decimal mark is a comma, building one with
// localedef when none is installed. False when that cannot be done.
bool setCommaDecimalLocale();

// One layer read through the public member, with what it printed.
struct Read {
    int result = 0;
    std::string out;
};
Read readInto(Wrapper& w, const std::string& path, bool multi);

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);
Rgb colour(Wrapper& w, int layer, int point);

// Makes sure DISPLAY names a working X server, starting a private Xvfb
// (stopped at exit) when there is none. False when none can be had.
bool ensureDisplay();

// Directory of the third-party fixture files, or "" when the checkout has none
// (a user's clone). In CI their absence is a failure, not a skip.
std::string sharedFixturesDir();

// The third-party files this tree carries itself (tests/fixtures), with the
// same layout: ply/, ptx/.
std::string bundledFixturesDir();

// The third-party file `relative` ("ply/pdal_mesh.ply"): this tree's copy when
// it carries one, else the shared collection's, else "" (see sharedFixturesDir).
std::string fixturePath(const std::string& relative);

// Every PLY sample there is, as (directory, file name): this tree's, then the
// shared collection's when the checkout has it. For tables that must hold them all.
std::vector<std::pair<std::string, std::string>> plySampleFiles();

// A fixture's file name as a test name: "pdal_1.2-with-color.ptx" gives "pdal_1_2_with_color_ptx",
// "pcl_cube.ply" gives "pcl_cube".
std::string fixtureTestName(const std::string& file);

}  // namespace orna::test

#define ORNA_REQUIRE_SHARED_FIXTURES(dir)                      \
    const std::string dir = ::orna::test::sharedFixturesDir(); \
    if (dir.empty()) GTEST_SKIP() << "third-party fixtures are not in this checkout"

#define ORNA_REQUIRE_FIXTURE(path, relative)                      \
    const std::string path = ::orna::test::fixturePath(relative); \
    if (path.empty()) GTEST_SKIP() << (relative) << " is not in this checkout"

#endif

/*
 * Does the shared work behind the tests: scratch files, silenced or captured output, a comma
 * locale, a display and fixture lookup. readInto and kindQueries run library calls inside
 * captureStdout, which hands back the text while the lambda stores the answer in a local of the
 * caller. Output is redirected at descriptor 1, so the whole process is affected, and GoogleTest
 * allows one capture of standard output at a time, so a captured body must not capture again.
 * Fixture lookups prefer the bundled tree and use an empty string for an absent shared collection.
 */
#include "test_support.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "x_display.h"

namespace orna::test {

TempDir::TempDir() {
    // mkdtemp overwrites the six X's in this buffer with the name it made, so path_ can be taken
    // only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "orna-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all does not throw on a filesystem error, which would end the
    // program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
    const std::string full = path_ + "/" + name;
    std::ofstream out(full, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
}

Read readInto(Wrapper& w, const std::string& path, bool multi) {
    Read r;
    r.out = captureStdout([&] { r.result = w.leerFicheroPLY_PCL(path.c_str(), multi); });
    return r;
}

std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << "," << c.g << "," << c.b; }

Rgb colour(Wrapper& w, int layer, int point) { return {w.R(layer, point), w.G(layer, point), w.B(layer, point)}; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

QuietStdout::QuietStdout() {
    // Text still in the C buffer belongs to the old output and would otherwise go to /dev/null
    // later.
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::close(devnull);
}

QuietStdout::~QuietStdout() {
    // Flushed while descriptor 1 is still /dev/null, or the silenced text would appear once the
    // old output is back.
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
}

std::array<int, 4> kindQueries(Wrapper& w) {
    std::array<int, 4> answers{};
    captureStdout([&] { answers = {w.hayRGB(), w.hayThermal(), w.hayReflectance(), w.hayAcoustic()}; });
    return answers;
}

std::string captureStdout(const std::function<void()>& body) {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// The new locale stays in force for the process, so a test that needs the former one must restore
// it.
bool setCommaDecimalLocale() {
    for (const char* name : {"de_DE.UTF-8", "es_ES.UTF-8", "de_DE.utf8"})
        if (std::setlocale(LC_ALL, name)) return true;
    // Built at most once per process; an empty string records that localedef failed, and later
    // calls do not try again.
    static const std::string built = [] {
        // One directory per process: test processes running side by side must
        // not build into the same files.
        static std::string made =
            (std::filesystem::temp_directory_path() / ("orna-test-locales-" + std::to_string(::getpid()))).string();
        const std::string dir = made;
        std::filesystem::create_directories(dir);
        // The handler can use `made` without capturing it because it is static, and registering
        // after its construction means it runs before its destruction.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        const std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? dir : std::string();
    }();
    if (built.empty()) return false;
    setenv("LOCPATH", built.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

bool ensureDisplay() {
    if (orna::tool::displayAnswers()) return true;
    // Stopped at exit; one that started and does not answer is not started again.
    static orna::tool::Xvfb server;
    // A display already recorded means the server was started by an earlier call and does not
    // answer now; from start, a non-empty string counts as failure.
    if (!server.display().empty() || !server.start(orna::tool::Xvfb::Reset::never).empty()) return false;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    return orna::tool::displayAnswers();
}

std::string sharedFixturesDir() {
    const std::filesystem::path dir = ORNA_SHARED_FIXTURES_DIR;
    if (std::filesystem::is_directory(dir)) return std::filesystem::canonical(dir).string();
    const char* ci = std::getenv("CI");
    if (ci && *ci) ADD_FAILURE() << "CI run without the third-party fixtures at " << dir;
    return "";
}

std::string bundledFixturesDir() { return ORNA_FIXTURES_DIR; }

std::vector<std::pair<std::string, std::string>> plySampleFiles() {
    std::vector<std::string> dirs = {bundledFixturesDir() + "/ply"};
    const std::string shared = sharedFixturesDir();
    if (!shared.empty()) dirs.push_back(shared + "/ply");
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& d : dirs)
        for (const auto& entry : std::filesystem::directory_iterator(d))
            files.emplace_back(d, entry.path().filename().string());
    return files;
}

std::string fixtureTestName(const std::string& file) {
    // ".ply" itself is not longer than four characters, so it keeps its letters and becomes
    // "_ply".
    const bool ply = file.size() > 4 && file.compare(file.size() - 4, 4, ".ply") == 0;
    std::string name = ply ? file.substr(0, file.size() - 4) : file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::string fixturePath(const std::string& relative) {
    const std::filesystem::path bundled = std::filesystem::path(ORNA_FIXTURES_DIR) / relative;
    if (std::filesystem::is_regular_file(bundled)) return bundled.string();
    const std::string shared = sharedFixturesDir();
    return shared.empty() ? "" : shared + "/" + relative;
}

}  // namespace orna::test

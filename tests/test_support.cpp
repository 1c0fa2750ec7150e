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
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Last: Xlib defines macros (None, Status) that clash with C++ names.
#include <X11/Xlib.h>

namespace ornatest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orna-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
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

QuietStdout::QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::close(devnull);
}

QuietStdout::~QuietStdout() {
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

bool setCommaDecimalLocale() {
    for (const char* name : {"de_DE.UTF-8", "es_ES.UTF-8", "de_DE.utf8"})
        if (std::setlocale(LC_ALL, name)) return true;
    static const std::string built = [] {
        // One directory per process: test processes running side by side must
        // not build into the same files.
        static std::string made =
            (std::filesystem::temp_directory_path() / ("orna-test-locales-" + std::to_string(::getpid()))).string();
        const std::string dir = made;
        std::filesystem::create_directories(dir);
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

namespace {

bool displayOpens() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

pid_t xvfbPid = 0;

void stopXvfb() {
    if (xvfbPid > 0) {
        ::kill(xvfbPid, SIGTERM);
        ::waitpid(xvfbPid, nullptr, 0);
        xvfbPid = 0;
    }
}

// Starts an Xvfb that ends with this process, even one that aborts. Xvfb
// picks a free display number itself and writes it on the pipe, so test
// processes running side by side never share or steal a server. Its
// display (":N"), or "" when it did not start; `pid` is set either way.
std::string startXvfb(bool noReset, pid_t& pid) {
    int pipeFds[2];
    pid = -1;
    if (::pipe(pipeFds) != 0) return "";
    pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(pipeFds[0]);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        const std::string fd = std::to_string(pipeFds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                 noReset ? "-noreset" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return "";
    }
    std::string number;
    pollfd waiting{pipeFds[0], POLLIN, 0};
    while (::poll(&waiting, 1, 20000) > 0) {
        char c = 0;
        if (::read(pipeFds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    ::close(pipeFds[0]);
    return number.empty() ? "" : ":" + number;
}

}  // namespace

bool ensureDisplay() {
    if (std::getenv("DISPLAY") && displayOpens()) return true;
    if (xvfbPid > 0) return false;
    // -noreset: a server that resets when its last client leaves refuses
    // the next one for a moment (our probe connects and leaves first).
    const std::string display = startXvfb(true, xvfbPid);
    if (xvfbPid < 0) return false;
    std::atexit(stopXvfb);
    if (display.empty()) return false;
    ::setenv("DISPLAY", display.c_str(), 1);
    return displayOpens();
}

ResettingXvfb::ResettingXvfb() : display_(startXvfb(false, pid_)) {}

ResettingXvfb::~ResettingXvfb() { stop(); }

void ResettingXvfb::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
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

}  // namespace ornatest

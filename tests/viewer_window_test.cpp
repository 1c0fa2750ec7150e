// End to end: a host process runs the real viewer loop; real key events reach
// its window through the X server and a screenshot shows what changed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "child_process.h"
#include "ply_builder.h"
#include "test_support.h"
#include "x_display.h"

// Last: Xlib defines macros (None, Status) that clash with C++ names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

std::string plyGrid(int side, int r, int g, int b) {
    orna::test::PlyBuilder ply;
    ply.element("vertex", side * side).properties(orna::test::kPlyXyzRgb);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) ply.record(i, j, 0, r, g, b);
    return ply.str();
}

std::set<Window> viewableWindows(Display* display) {
    std::set<Window> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                found.insert(children[i]);
        }
        XFree(children);
    }
    return found;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned> rgb;  // 0xRRGGBB per pixel
    unsigned at(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
};

Picture screenshot(Display* display, Window window) {
    Picture picture;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return picture;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.rgb.push_back(static_cast<unsigned>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return picture;
}

// Pixels of a layer's colour, and the box around them. Points are drawn
// blended, so a grey layer gives several levels of grey and a green one
// several greens; the bottom rows hold the (grey, anti-aliased) texts and are left out.
struct Region {
    long count = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

enum class Hue { grey, green };

bool ofHue(unsigned pixel, Hue hue) {
    const unsigned r = pixel >> 16, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    if (hue == Hue::grey) return r == g && g == b && r >= 0x30 && r <= 0x80;
    return r == 0 && b == 0 && g >= 0x30;
}

constexpr int kTextRows = 90;

Region region(const Picture& picture, Hue hue) {
    Region r;
    for (int y = 0; y < picture.height - kTextRows; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (ofHue(picture.at(x, y), hue)) {
                ++r.count;
                r.left = std::min(r.left, x);
                r.right = std::max(r.right, x);
                r.top = std::min(r.top, y);
                r.bottom = std::max(r.bottom, y);
            }
    return r;
}

int run(const std::string& command) { return std::system(command.c_str()); }

struct Host {
    pid_t pid = -1;
    std::string output;
    int status = -1;  // once it has ended
};

// Runs `program` with its standard output into `output` and standard error
// into `output`.err. `display`: DISPLAY for it; null keeps ours, "" removes it.
Host spawnProgram(const std::string& program, const std::vector<std::string>& args, const std::string& output,
                  const char* display) {
    Host host;
    host.output = output;
    orna::test::RunOptions options;
    options.leakCheck = false;  // the GL driver's own allocations at exit
    if (display && *display) options.env = {std::string("DISPLAY=") + display};
    else if (display) options.display = false;
    host.pid = orna::test::startProgram(program, args, options, output, output + ".err").pid;
    return host;
}

Host spawnHost(const std::string& base, const std::string& output, bool withDisplay) {
    return spawnProgram(ORNA_VIEWER_HOST, {base}, output, withDisplay ? nullptr : "");
}

// A window that vanishes between listing and asking (a short-lived helper
// window, a host that died) must fail the test, not end the process.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

class ViewerWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(orna::test::ensureDisplay()) << "no X display and no Xvfb";
        XSetErrorHandler(ignoreXErrors);
    }
};

TEST_F(ViewerWindow, KeysSwitchLayersAndGreyTheBackgroundThenClosingReturns) {
    orna::test::TempDir dir;
    const std::string base = dir.write("scan.ply", plyGrid(120, 200, 0, 0));
    dir.write("scan.RGB.ply", plyGrid(120, 0, 200, 0));

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const std::set<Window> before = viewableWindows(display);
    Host host = spawnHost(base, dir.path() + "/host.out", true);
    ASSERT_GT(host.pid, 0);

    Window window = 0;
    for (int i = 0; i < 300 && !window; ++i) {
        for (Window w : viewableWindows(display))
            if (!before.count(w)) window = w;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(window, 0u) << "the viewer window never appeared";
    std::this_thread::sleep_for(1500ms);

    // A capture set shows its base layer grey; the RGB layer is green.
    const Picture first = screenshot(display, window);
    ASSERT_GT(first.width, 0) << "the window went away";
    const Region greyBefore = region(first, Hue::grey);
    EXPECT_GT(greyBefore.count, 1000) << "the base layer is on screen";
    EXPECT_EQ(region(first, Hue::green).count, 0);
    EXPECT_EQ(first.at(1, 1), 0x000000u) << "black background";

    ASSERT_EQ(run("xdotool windowfocus --sync " + std::to_string(window) + " && xdotool key z"), 0);
    std::this_thread::sleep_for(1000ms);
    const Picture second = screenshot(display, window);
    ASSERT_GT(second.width, 0) << "the window went away";
    const Region greenAfter = region(second, Hue::green);
    EXPECT_GT(greenAfter.count, 1000) << "z showed the next layer";
    EXPECT_EQ(region(second, Hue::grey).count, 0);
    // The camera stays where it was: the same points cover the same pixels.
    EXPECT_EQ(greenAfter.count, greyBefore.count);
    EXPECT_EQ(greenAfter.left, greyBefore.left);
    EXPECT_EQ(greenAfter.right, greyBefore.right);
    EXPECT_EQ(greenAfter.top, greyBefore.top);
    EXPECT_EQ(greenAfter.bottom, greyBefore.bottom);

    ASSERT_EQ(run("xdotool key b"), 0);
    std::this_thread::sleep_for(1000ms);
    const Picture third = screenshot(display, window);
    ASSERT_GT(third.width, 0) << "the window went away";
    const unsigned corner = third.at(1, 1);
    const unsigned level = corner & 0xFF;
    EXPECT_TRUE(level == 25 || level == 26) << std::hex << corner;
    EXPECT_EQ(corner, level * 0x010101u) << "a grey background";

    ASSERT_EQ(run("xdotool key q"), 0);
    const int status = orna::test::waitOrKill(host.pid, 10s);
    EXPECT_EQ(status, 0) << "visualizar returned once the window was closed; the host's errors:\n"
                         << orna::test::readFile(host.output + ".err").substr(0, 4000);
    EXPECT_NE(orna::test::readFile(host.output).find("\nvisualizar returned"), std::string::npos);
    XCloseDisplay(display);
}

TEST_F(ViewerWindow, WithoutADisplayTheHostIsNotTakenDown) {
    orna::test::TempDir dir;
    const std::string base = dir.write("scan.ply", plyGrid(3, 1, 2, 3));
    Host host = spawnHost(base, dir.path() + "/host.out", false);
    ASSERT_GT(host.pid, 0);
    const int status = orna::test::waitOrKill(host.pid, 20s);
    EXPECT_EQ(status, 0);
    const std::string out = orna::test::readFile(host.output);
    EXPECT_NE(out.find("\nERROR visualizar: no se puede abrir la pantalla\nvisualizar returned"), std::string::npos)
        << out;
}

// The viewer's two ways in, each run on a server that resets when its last
// client leaves, as xvfb-run starts it.
struct ViewerProgram {
    const char* name;
    const char* program;
    std::vector<std::string> before;  // the arguments before the base file
    bool onStderr;                    // where it says what is looked for below
    const char* ready;                // said just before visualizar()
    int statusWhenLost;               // its exit status when the display goes away under the viewer
    const char* saidWhenLost;
};

const ViewerProgram kViewerPrograms[] = {
    {"host",
     ORNA_VIEWER_HOST,
     {},
     false,
     "\nlayers: ",
     0,
     "\nERROR visualizar: se ha perdido la conexion con la pantalla\nvisualizar returned"},
    {"orna_view",
     ORNA_TOOL,
     {"view"},
     true,
     "viewer open",
     3,
     "\nERROR visualizar: se ha perdido la conexion con la pantalla\norna: the viewer could not go on: the X display "
     "went away"},
};

void PrintTo(const ViewerProgram& p, std::ostream* os) { *os << p.name; }

class ViewerOnAResettingServer : public ::testing::TestWithParam<ViewerProgram> {
protected:
    static void SetUpTestSuite() { XSetErrorHandler(ignoreXErrors); }

    void SetUp() override {
        ASSERT_EQ(server_.start(orna::tool::Xvfb::Reset::whenLastClientLeaves), "");
        base_ = dir_.write("scan.ply", plyGrid(20, 200, 0, 0));
        dir_.write("scan.RGB.ply", plyGrid(20, 0, 200, 0));
    }

    std::string said(const Host& host) const {
        return orna::test::readFile(GetParam().onStderr ? host.output + ".err" : host.output);
    }

    // Starts the program, waits until it is about to open its viewer and then
    // until the window is up, connecting only after it has had time to connect
    // itself: while no other client is there, each connection it closes
    // resets the server. Returns the window, or 0.
    Window startViewer(Host& host, int attempt) {
        const ViewerProgram& p = GetParam();
        std::vector<std::string> args = p.before;
        args.push_back(base_);
        host =
            spawnProgram(p.program, args, logs_.path() + "/run" + std::to_string(attempt), server_.display().c_str());
        if (host.pid <= 0) return 0;
        for (int i = 0; i < 400 && said(host).find(p.ready) == std::string::npos; ++i) {
            int status = 0;
            if (::waitpid(host.pid, &status, WNOHANG) == host.pid) {
                host.pid = -1, host.status = orna::test::statusOf(status);
                return 0;
            }
            std::this_thread::sleep_for(50ms);
        }
        std::this_thread::sleep_for(500ms);
        Display* display = XOpenDisplay(server_.display().c_str());
        if (!display) return 0;
        Window window = 0;
        for (int i = 0; i < 100 && !window; ++i) {
            const std::set<Window> shown = viewableWindows(display);
            if (!shown.empty()) window = *shown.begin();
            else std::this_thread::sleep_for(100ms);
        }
        XCloseDisplay(display);
        return window;
    }

    // The exit status, -1 when it had to be killed.
    static int end(Host& host, std::chrono::milliseconds limit) {
        if (host.pid <= 0) return host.status;
        const int status = orna::test::waitOrKill(host.pid, limit);
        host.pid = -1;
        return status;
    }

    orna::tool::Xvfb server_;
    orna::test::TempDir dir_, logs_;  // the capture set; what the runs said
    std::string base_;
};

TEST_P(ViewerOnAResettingServer, NeverTakesItsProcessDown) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        Host host;
        const Window window = startViewer(host, attempt);
        // On a loaded machine a key can come before the window takes keys: pressed again while it stays open.
        int status = -1;
        for (int press = 0; window && press < 3 && status == -1; ++press) {
            run("DISPLAY=" + server_.display() + " xdotool windowfocus --sync " + std::to_string(window) + " key q");
            status = orna::test::waitFor(host.pid, 5s);
        }
        if (status == -1) status = end(host, 1s);
        else host.pid = -1;
        ASSERT_NE(window, 0u) << "run " << attempt << ": no window; status " << status << "; it said:\n"
                              << said(host).substr(0, 4000);
        ASSERT_EQ(status, 0) << "run " << attempt << "; it said:\n" << said(host).substr(0, 4000);
        // The server resets once the last client has left; the next run starts after that.
        std::this_thread::sleep_for(300ms);
    }
}

TEST_P(ViewerOnAResettingServer, ADisplayGoneWhileItIsOpenEndsTheViewerNotTheProcess) {
    Host host;
    const Window window = startViewer(host, 0);
    // The window drawn a while, not being made: the loss is meant to come while the viewer runs.
    std::this_thread::sleep_for(1500ms);
    server_.stop();
    const int status = end(host, 20s);
    ASSERT_NE(window, 0u) << "no window; it said:\n" << said(host).substr(0, 4000);
    EXPECT_EQ(status, GetParam().statusWhenLost) << said(host).substr(0, 4000);
    EXPECT_NE(said(host).find(GetParam().saidWhenLost), std::string::npos) << said(host).substr(0, 4000);
}

INSTANTIATE_TEST_SUITE_P(ViewerWindow, ViewerOnAResettingServer, ::testing::ValuesIn(kViewerPrograms),
                         orna::test::caseName);

}  // namespace

#include "private_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tool_output.h"

// Last: Xlib defines macros (None, Status) that clash with C++ names.
#include <X11/Xlib.h>

namespace orna_tool {

bool holdDisplay() {
    static Display* held = nullptr;
    if (held) return true;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return false;
    held = XOpenDisplay(nullptr);
    return held != nullptr;
}

bool displayAnswers() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // Held connections keep a resetting server up while this one leaves.
    XCloseDisplay(display);
    return true;
}

PrivateDisplay::~PrivateDisplay() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string PrivateDisplay::ensure() {
    if (holdDisplay()) return "";
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
    progress("no X display: starting a private Xvfb");
    const pid_t child = ::fork();
    if (child < 0) return std::string("cannot fork: ") + std::strerror(errno);
    if (child == 0) {
        // Xvfb picks a free display number and writes it on the pipe; it ends
        // with the tool, even when the tool is killed.
        // -noreset: a server that resets when its last client leaves refuses
        // the next one for a moment (the probe connects and leaves first).
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(pipeFds[0]);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
        const std::string fd = std::to_string(pipeFds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = child;
    ::close(pipeFds[1]);
    std::string number;
    pollfd waiting{pipeFds[0], POLLIN, 0};
    // Xvfb usually answers within a second; a loaded machine gets 20.
    while (::poll(&waiting, 1, 20000) > 0) {
        char c = 0;
        if (::read(pipeFds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    ::close(pipeFds[0]);
    if (number.empty()) {
        int status = 0;
        const bool ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
        if (ended) pid_ = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 127
                   ? "no X display, and Xvfb is not installed (Debian package xvfb)"
                   : "no X display, and the private Xvfb did not start";
    }
    const std::string display = ":" + number;
    ::setenv("DISPLAY", display.c_str(), 1);
    if (!holdDisplay()) return "the private Xvfb on " + display + " does not accept connections";
    progress("rendering on the private display %s", display.c_str());
    return "";
}

}  // namespace orna_tool

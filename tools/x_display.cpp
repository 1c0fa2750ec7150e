#include "x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Last: Xlib defines macros (None, Status) that clash with C++ names.
#include <X11/Xlib.h>

namespace orna::tool {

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

Xvfb::~Xvfb() { stop(); }

void Xvfb::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    display_.clear();
}

std::string Xvfb::start(Reset reset) {
    stop();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return std::string("cannot fork: ") + std::strerror(error);
    }
    if (child == 0) {
        // Xvfb picks a free display number and writes it on the pipe; it ends
        // with its parent, even when the parent is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(pipeFds[0]);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
        const std::string fd = std::to_string(pipeFds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 reset == Reset::never ? "-noreset" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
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
    display_ = ":" + number;
    return "";
}

}  // namespace orna::tool

#include "signal_cleanup.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "ORNA_TOOL_PCL.h"
#include "platform/partial_outputs.h"

namespace orna::tool {
namespace {

std::atomic<bool> pipeSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler needs lock-free atomics");

// Async-signal-safe, both: they unlink the names registered beforehand.
// The library's conversions, then the tool's own copy of the rule (its picture).
void discardPartialOutputs() {
    TORVEN_PCL::PointCloudWrapper::discardPartialOutputs();
    ornapcl::platform::discardPartialOutputs();
}

void cleanUpAndDie(int signal) {
    const int saved = errno;  // a fault's handler returns to the faulting code before it dies
    discardPartialOutputs();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Delivered once the handler returns and the signal is unblocked; a fault
    // (SIGSEGV, say) happens again then, by default.
    ::raise(signal);
    errno = saved;
}

void cleanUpAndStop(int) {
    const int saved = errno;
    discardPartialOutputs();
    pipeSignalled.store(true);
    errno = saved;
}

// The signals whose default action ends the process (signal(7)): the real-time
// ones from SIGRTMIN too, but not the two below it that the C library keeps.
std::vector<int> endingSignals() {
    std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
                             SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

// A handler for a stack overflow needs a stack of its own.
void installAlternateStack() {
    static char stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    ::sigaltstack(&alternate, nullptr);
}

}  // namespace

void installSignalCleanup(BrokenPipe brokenPipe) {
    installAlternateStack();
    for (const int signal : endingSignals()) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) != 0 || (before.sa_flags & SA_SIGINFO) != 0 ||
            before.sa_handler != SIG_DFL)
            continue;
        struct sigaction handler {};
        const bool stops = signal == SIGPIPE && brokenPipe == BrokenPipe::stops;
        handler.sa_handler = stops ? cleanUpAndStop : cleanUpAndDie;
        handler.sa_flags = SA_ONSTACK | (stops ? SA_RESTART : 0);
        ::sigfillset(&handler.sa_mask);  // no second signal runs the cleanup meanwhile
        ::sigaction(signal, &handler, nullptr);
    }
}

bool brokenPipeSignalled() { return pipeSignalled.load(); }

}  // namespace orna::tool

#include "platform/parallel_steps.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace ornapcl {

std::vector<StepOutcome> runSteps(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& step) {
    std::vector<StepOutcome> outcomes(count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    const auto work = [&] {
        for (std::size_t i; !stop.load() && (i = next.fetch_add(1)) < count;) {
            MessageCapture capture;
            try {
                step(i);
            } catch (...) {
                outcomes[i].error = std::current_exception();
            }
            outcomes[i].messages = std::move(capture.messages());
        }
    };
    std::vector<std::thread> helpers;
    const unsigned wanted = std::min<std::size_t>(threads, count) > 1
                                ? static_cast<unsigned>(std::min<std::size_t>(threads, count)) - 1
                                : 0;
    try {
        helpers.reserve(wanted);
        for (unsigned t = 0; t < wanted; ++t) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Out of threads: those already running and this one do the rest.
    } catch (...) {
        // Out of memory: as in a sequential run, the failure leaves the call,
        // once no thread is left running.
        stop = true;
        for (std::thread& helper : helpers) helper.join();
        throw;
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    return outcomes;
}

namespace {

// The hardware threads this process may run on: a process bound to a few
// cores (taskset, a container's CPU set) gains nothing from more.
long usableHardwareThreads() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
    return static_cast<long>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

unsigned stepThreads(std::size_t steps, int requested) {
    long chosen = requested;
    if (chosen <= 0) {
        const char* text = std::getenv("ORNA_THREADS");
        char* end = nullptr;
        const long value = text ? std::strtol(text, &end, 10) : 0;
        if (text && end != text && *end == '\0' && value > 0) chosen = value;
    }
    if (chosen <= 0) chosen = usableHardwareThreads();
    const std::size_t bounded =
        std::min<std::size_t>(static_cast<std::size_t>(chosen), std::max<std::size_t>(steps, 1));
    return static_cast<unsigned>(bounded);
}

}  // namespace ornapcl

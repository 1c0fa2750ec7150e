#include "platform/parallel_steps.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace ornapcl {

std::vector<StepOutcome> runSteps(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& step) {
    WorkPool pool(static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(count, 1))));
    return runSteps(pool, count, step);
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

std::vector<StepOutcome> runSteps(WorkPool& pool, std::size_t count, const std::function<void(std::size_t)>& step) {
    std::vector<StepOutcome> outcomes(count);
    pool.run(count, [&](std::size_t i) {
        MessageCapture capture;
        try {
            step(i);
        } catch (...) {
            outcomes[i].error = std::current_exception();
        }
        outcomes[i].messages = std::move(capture.messages());
    });
    return outcomes;
}

}  // namespace ornapcl

// Independent steps run on a bounded set of threads, each step's messages
// captured, so that the caller can print them in the steps' order as if the
// steps had run one after another.
#ifndef ORNAPCL_PLATFORM_PARALLEL_STEPS_H
#define ORNAPCL_PLATFORM_PARALLEL_STEPS_H

#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

#include "platform/messages.h"
#include "platform/work_pool.h"

namespace ornapcl {

struct StepOutcome {
    CapturedMessages messages;
    std::exception_ptr error;  // what the step threw, if anything
};

// Runs step(i) for every i < count on at most `threads` threads, the calling
// thread among them, and returns when all have ended; no thread outlives the
// call. A thread that cannot be started leaves its share to the others.
std::vector<StepOutcome> runSteps(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& step);

// The thread count for `steps` steps: `requested` when positive, else
// ORNA_THREADS when it holds a positive number, else the hardware threads the
// process may run on; never more than the steps, never less than 1.
unsigned stepThreads(std::size_t steps, int requested);

// runSteps on the threads of `pool`, which the steps share with the work they
// run on the pool themselves.
std::vector<StepOutcome> runSteps(WorkPool& pool, std::size_t count, const std::function<void(std::size_t)>& step);

}  // namespace ornapcl

#endif

#include "viewer/refinement.h"

namespace ornapcl {

void Refinement::reset(std::size_t steps) {
    steps_ = steps;
    next_ = 0;
    pending_ = true;
}

FramePlan Refinement::nextFrame(bool restart) {
    FramePlan plan;
    if (restart || pending_) {
        pending_ = false;
        plan.clear = true;
        next_ = 0;
    }
    if (next_ < steps_) {
        plan.draws = true;
        plan.step = next_++;
    }
    return plan;
}

}  // namespace ornapcl

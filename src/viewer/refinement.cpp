#include "viewer/refinement.h"

#include <algorithm>

namespace ornapcl {

void Refinement::reset(std::size_t steps) {
    steps_ = steps;
    next_ = 0;
    pending_ = true;
}

FramePlan Refinement::nextFrame(bool restart, std::size_t most) {
    FramePlan plan;
    if (restart || pending_) {
        pending_ = false;
        plan.clear = true;
        next_ = 0;
    }
    plan.first = next_;
    plan.count = std::min(most, steps_ - next_);
    next_ += plan.count;
    return plan;
}

}  // namespace ornapcl

// The drawing of a layer frame by frame: after any change of what is seen
// (camera, window, background, layer) and in every frame while the camera
// moves, a frame clears the picture and draws the first step (the budget
// subset); each later frame adds the next step to the picture already there,
// until the layer is whole; then frames add nothing.
#ifndef ORNAPCL_REFINEMENT_H
#define ORNAPCL_REFINEMENT_H

#include <cstddef>

namespace ornapcl {

struct FramePlan {
    bool clear = false;    // start from a cleared picture
    bool draws = false;    // a step is drawn
    std::size_t step = 0;  // which, when it draws
    bool operator==(const FramePlan& o) const { return clear == o.clear && draws == o.draws && step == o.step; }
};

class Refinement {
public:
    // A layer of `steps` steps; its first frame starts over.
    void reset(std::size_t steps);

    // The plan of the next frame: `restart` when what is seen changed since
    // the last frame or the camera is moving.
    FramePlan nextFrame(bool restart);

    // Every step is on the picture.
    bool whole() const { return !pending_ && next_ >= steps_; }
    std::size_t steps() const { return steps_; }
    std::size_t stepsDrawn() const { return pending_ ? 0 : next_; }

private:
    std::size_t steps_ = 0;
    std::size_t next_ = 0;
    bool pending_ = true;  // no frame drawn since the last reset
};

}  // namespace ornapcl

#endif

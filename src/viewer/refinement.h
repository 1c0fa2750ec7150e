// The drawing of a layer frame by frame: after any change of what is seen
// (camera, window, background, layer) and in every frame while the camera
// moves, a frame clears the picture and draws from the first step; each later
// frame adds the next steps to the picture already there, until the layer is
// whole; then frames add nothing. How many steps a frame draws is the
// caller's to say.
#ifndef ORNAPCL_REFINEMENT_H
#define ORNAPCL_REFINEMENT_H

#include <cstddef>

namespace ornapcl {

struct FramePlan {
    bool clear = false;     // start from a cleared picture
    std::size_t first = 0;  // the steps drawn: [first, first + count)
    std::size_t count = 0;
    bool draws() const { return count > 0; }
    bool operator==(const FramePlan& o) const { return clear == o.clear && first == o.first && count == o.count; }
};

class Refinement {
public:
    // A layer of `steps` steps; its first frame starts over.
    void reset(std::size_t steps);

    // The plan of the next frame, of at most `most` steps: `restart` when
    // what is seen changed since the last frame or the camera is moving.
    FramePlan nextFrame(bool restart, std::size_t most = 1);

    // The next frame starts over whatever it is told: no frame since the last reset.
    bool pending() const { return pending_; }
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

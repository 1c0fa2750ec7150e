// The marker layer: the base layer's points in one flat red.
#ifndef ORNAPCL_MARKER_LAYER_H
#define ORNAPCL_MARKER_LAYER_H

#include <vector>

#include "loading/layer_facts.h"

namespace ornapcl {

// A copy of layer 0 (never of an earlier marker) painted pure red (255, 0, 0);
// nullptr, with a message, when there is no layer.
Cloud::Ptr markerLayerOf(const std::vector<Cloud::Ptr>& layers);

}  // namespace ornapcl

#endif

#include "cloud/marker_layer.h"

#include <memory>

#include "platform/messages.h"
#include "text/messages_es.h"

namespace ornapcl {

Cloud::Ptr markerLayerOf(const std::vector<Cloud::Ptr>& layers) {
    if (layers.empty()) {
        say(msg::kMarkerWithoutLayers);
        return nullptr;
    }
    auto marker = std::make_shared<Cloud>(*layers[0]);
    for (auto& point : marker->points) {
        point.r = 255;
        point.g = 0;
        point.b = 0;
    }
    return marker;
}

}  // namespace ornapcl

/*
 * Turns the chosen layers into a drawing order, has the drawing module encode the picture in
 * memory, and writes it out only if drawing reported no problem.
 */
#include "snapshot.h"

#include <vector>

#include "replacing_file.h"

namespace orna::tool {

SnapshotPicture writeSnapshot(CaptureSet& set, const std::string& pngPath, const SnapshotSettings& settings) {
    SnapshotPicture picture;
    std::string error;
    const DrawingModule* drawing = drawingModule(error);
    if (drawing == nullptr) {
        picture.problem = "the tool's drawing cannot be loaded: " + error;
        return picture;
    }
    std::vector<std::size_t> order;
    // Indices count from 0; order and repeats are kept, so {2, 0, 2} gives three tiles.
    for (const int layer : settings.layers) order.push_back(static_cast<std::size_t>(layer));
    if (order.empty())
        for (std::size_t i = 0; i < set.layers.size(); ++i) order.push_back(i);
    std::vector<unsigned char> png;
    picture = drawing->drawSnapshot(set, order, settings, png);
    if (!picture.problem.empty()) return picture;
    if (const std::string problem = writeReplacing(pngPath, png); !problem.empty()) picture.problem = problem;
    return picture;
}

}  // namespace orna::tool

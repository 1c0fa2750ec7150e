#include "snapshot_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <pcl/visualization/pcl_visualizer.h>
#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowToImageFilter.h>

#include "escaping.h"
#include "tile_label.h"
#include "viewer/layer_drawing.h"

namespace orna::tool {
namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

struct Vec {
    double v[3];
    double operator[](int i) const { return v[i]; }
};

Vec add(const Vec& a, const Vec& b, double s) { return {{a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]}}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
    return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}

// One camera for every tile, so that the tiles of layers of the same points
// match pixel for pixel. By default it looks across the box's thinnest side
// (down on a flat terrain, at the front of a wall), from a little above when
// that side is horizontal; a chosen view looks along its own direction. It
// backs off until the whole box fits.
struct View {
    Vec position, focus, up;
};

constexpr double kViewAngle = 30.0;  // degrees, vertical
constexpr double kDegree = 3.14159265358979323846 / 180.0;

Vec normalised(const Vec& v) {
    const double length = std::sqrt(dot(v, v));
    return {{v[0] / length, v[1] / length, v[2] / length}};
}

// The direction the camera looks in and its up vector, at right angles.
void viewAxes(ViewDirection choice, const double extent[3], Vec& direction, Vec& up) {
    switch (choice) {
        case ViewDirection::front:  // along +y, as a scanner in the street sees a facade
            direction = Vec{{0, 1, 0}};
            up = Vec{{0, 0, 1}};
            return;
        case ViewDirection::top:
            direction = Vec{{0, 0, -1}};
            up = Vec{{0, 1, 0}};
            return;
        case ViewDirection::side:  // along +x
            direction = Vec{{1, 0, 0}};
            up = Vec{{0, 0, 1}};
            return;
        case ViewDirection::iso: {  // from the front left, above
            direction = normalised(Vec{{1, 1, -1}});
            up = normalised(add(Vec{{0, 0, 1}}, direction, -dot(Vec{{0, 0, 1}}, direction)));
            return;
        }
        case ViewDirection::automatic: break;
    }
    const int thin = static_cast<int>(std::min_element(extent, extent + 3) - extent);
    direction = Vec{{0, 0, -1}};
    up = Vec{{0, 1, 0}};
    if (thin != 2) {
        const double tilt = 25.0 * kDegree;
        direction = Vec{{0, 0, -std::sin(tilt)}};
        direction.v[thin] = std::cos(tilt);
        up = Vec{{0, 0, std::cos(tilt)}};
        up.v[thin] = std::sin(tilt);
    }
}

View framing(const float low[3], const float high[3], ViewDirection choice, double aspect) {
    const Vec centre{{0.5 * (low[0] + high[0]), 0.5 * (low[1] + high[1]), 0.5 * (low[2] + high[2])}};
    const double extent[3] = {double(high[0]) - low[0], double(high[1]) - low[1], double(high[2]) - low[2]};
    Vec direction{}, up{};
    viewAxes(choice, extent, direction, up);
    const Vec right = cross(direction, up);
    double halfRight = 0, halfUp = 0, halfDepth = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec p{{corner & 1 ? high[0] : low[0], corner & 2 ? high[1] : low[1], corner & 4 ? high[2] : low[2]}};
        const Vec offset = add(p, centre, -1.0);
        halfRight = std::max(halfRight, std::fabs(dot(offset, right)));
        halfUp = std::max(halfUp, std::fabs(dot(offset, up)));
        halfDepth = std::max(halfDepth, std::fabs(dot(offset, direction)));
    }
    const double slope = std::tan(0.5 * kViewAngle * kDegree);
    double distance = 1.08 * std::max(halfUp / slope, halfRight / (slope * aspect)) + halfDepth;
    if (!(distance > 0)) distance = 1.0;
    return {add(centre, direction, -distance), centre, up};
}

// Where the points are drawn. The renderer works in 32-bit floats, its camera
// too: far from the origin the camera and the points round to a few values
// (at 1e20 a tile can stay blank). From where a float steps by a millimetre on,
// the points are drawn relative to the centre of their box, taken in double; a
// box wider than a float could hold once shifted is also scaled, by a power of
// two, which the picture does not show.
struct Placement : ornapcl::Placement {
    double reach = 0;  // the largest magnitude of a coordinate
    bool moved = false;
};

Placement placementOf(const float low[3], const float high[3]) {
    Placement placement;
    double halfExtent = 0;
    for (int a = 0; a < 3; ++a) {
        placement.reach = std::max({placement.reach, std::fabs(double(low[a])), std::fabs(double(high[a]))});
        halfExtent = std::max(halfExtent, 0.5 * (double(high[a]) - low[a]));
    }
    if (placement.reach < kCoarseCoordinate) return placement;
    placement.moved = true;
    for (int a = 0; a < 3; ++a) placement.centre[a] = 0.5 * (double(low[a]) + high[a]);
    constexpr int kWidestExponent = 20;  // shifted, the box stays within +-2^20
    if (halfExtent > std::ldexp(1.0, kWidestExponent))
        placement.scale = std::ldexp(1.0, kWidestExponent - std::ilogb(halfExtent) - 1);
    return placement;
}

std::string tileLabel(const CaptureSet& set, std::size_t layer) {
    const LayerSummary& l = set.layers[layer];
    std::string label = std::to_string(layer + 1) + "/" + std::to_string(set.layers.size()) + "  " +
                        (l.marker ? std::string("(marker)") : printable(l.description));
    if (l.answers != "-") label += "  (" + l.answers + ")";
    return label + "  " + std::to_string(l.points) + (l.points == 1 ? " point" : " points");
}

constexpr int kLabelMargin = 10;  // pixels from the tile's left and bottom edges

// The label PCL drew, made to fit `room` pixels: measured as its actor draws it.
void fitLabel(pcl::visualization::PCLVisualizer& viewer, vtkRenderer* renderer, const std::string& label, int room) {
    const auto shape = viewer.getShapeActorMap()->find("label");
    if (shape == viewer.getShapeActorMap()->end()) return;
    vtkTextActor* actor = vtkTextActor::SafeDownCast(shape->second);
    if (!actor) return;
    const TextWidth width = [&](const std::string& text, int size) {
        actor->SetInput(text.c_str());
        actor->GetTextProperty()->SetFontSize(size);
        double box[4] = {0, 0, 0, 0};
        actor->GetBoundingBox(renderer, box);
        return box[1] - box[0];
    };
    const TileLabel fitted = fitTileLabel(label, room, width);
    actor->SetInput(fitted.text.c_str());
    actor->GetTextProperty()->SetFontSize(fitted.fontSize);
}

}  // namespace

SnapshotPicture renderSnapshot(CaptureSet& set, const std::vector<std::size_t>& order, const SnapshotSettings& settings,
                               const DrawingHooks& hooks, std::vector<unsigned char>& png) {
    SnapshotPicture picture;
    const int tileWidth = settings.tileWidth, tileHeight = settings.tileHeight;
    const std::size_t tiles = order.size();
    picture.tiles = static_cast<int>(tiles);
    picture.columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(tiles))));
    const int rows = static_cast<int>((tiles + static_cast<std::size_t>(picture.columns) - 1) /
                                      static_cast<std::size_t>(picture.columns));
    picture.width = picture.columns * tileWidth;
    picture.height = rows * tileHeight;

    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    bool anyBox = false;
    for (const std::size_t i : order) {
        const LayerSummary& l = set.layers[i];
        if (!l.hasBox) continue;
        for (int a = 0; a < 3; ++a) {
            low[a] = anyBox ? std::min(low[a], l.low[a]) : l.low[a];
            high[a] = anyBox ? std::max(high[a], l.high[a]) : l.high[a];
        }
        anyBox = true;
    }
    const Placement placement = placementOf(low, high);
    if (placement.moved) {
        const double* c = placement.centre;
        char line[256];
        std::snprintf(line, sizeof line,
                      "coordinates of magnitude up to %g, where 32-bit floats step by a millimetre or more: the "
                      "points are drawn relative to the centre of their box, (%.10g, %.10g, %.10g)",
                      placement.reach, c[0], c[1], c[2]);
        hooks.warning(line);
        for (int a = 0; a < 3; ++a) {
            low[a] = placement.at(low[a], a);
            high[a] = placement.at(high[a], a);
        }
    }
    const View view = framing(low, high, settings.view, double(tileWidth) / tileHeight);
    const double grey = settings.background;
    const auto backgroundByte = static_cast<unsigned char>(std::lround(grey * 255.0));
    const double labelGrey = grey > 0.5 ? 0.0 : 1.0;  // readable on any background

    vtkNew<vtkImageData> mosaic;
    mosaic->SetDimensions(picture.width, picture.height, 1);
    mosaic->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    auto* const canvas = static_cast<unsigned char*>(mosaic->GetScalarPointer());
    std::memset(canvas, backgroundByte,
                static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3);

    pcl::visualization::PCLVisualizer viewer("orna snapshot", false);
    ornapcl::setUpPictureWindow(viewer, tileWidth, tileHeight, grey);
    vtkRenderWindow* window = viewer.getRenderWindow();
    vtkRenderer* renderer = viewer.getRendererCollection()->GetFirstRenderer();

    // Every tile through the same drawing: the layers' coordinates made into
    // the renderer's points once for all of them, each tile only its colours.
    std::vector<Cloud::ConstPtr> layers;
    constexpr std::size_t kNotDrawn = static_cast<std::size_t>(-1);
    std::vector<std::size_t> drawn(set.layers.size(), kNotDrawn);  // a set layer's place in `layers`
    for (const std::size_t layer : order)
        if (drawn[layer] == kNotDrawn) {
            drawn[layer] = layers.size();
            layers.push_back(set.cloud->layerCloud(static_cast<int>(layer)));
        }
    const ornapcl::LayerDrawing drawing =
        ornapcl::addLayerDrawing(viewer, "layer", layers, ornapcl::kPictureSteps, ornapcl::oneByOne, placement);
    viewer.setPointCloudRenderingProperties(pcl::visualization::PCL_VISUALIZER_POINT_SIZE, settings.pointSize, "layer");

    for (std::size_t k = 0; k < tiles; ++k) {
        const std::size_t layer = order[k];
        if (!hooks.quiet())
            hooks.progress(("rendering layer " + std::to_string(layer + 1) + "/" + std::to_string(set.layers.size()) +
                            " (" + (set.layers[layer].marker ? "marker" : printable(set.layers[layer].description)) +
                            ")")
                               .c_str());
        drawing.actor->show(drawn[layer]);
        viewer.removeShape("label");
        viewer.addText(tileLabel(set, layer), kLabelMargin, kLabelMargin, kLabelFontSize, labelGrey, labelGrey,
                       labelGrey, "label");
        fitLabel(viewer, renderer, tileLabel(set, layer), tileWidth - 2 * kLabelMargin);

        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(view.focus.v);
        camera->SetPosition(view.position.v);
        camera->SetViewUp(view.up.v);
        camera->SetViewAngle(kViewAngle);
        renderer->ResetCameraClippingRange();
        ornapcl::renderWhole(*window, drawing);

        vtkNew<vtkWindowToImageFilter> grab;
        grab->SetInput(window);
        grab->SetInputBufferTypeToRGB();
        grab->ReadFrontBufferOff();
        grab->Update();
        vtkImageData* tile = grab->GetOutput();
        int size[3] = {0, 0, 0};
        tile->GetDimensions(size);
        if (size[0] != tileWidth || size[1] != tileHeight) {
            picture.problem = "the renderer gave a " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                              " tile instead of " + std::to_string(tileWidth) + "x" + std::to_string(tileHeight);
            return picture;
        }
        // VTK images start at the bottom row; tile 0 goes top left.
        const auto* source = static_cast<const unsigned char*>(tile->GetScalarPointer());
        const int tileRow = static_cast<int>(k) / picture.columns, tileColumn = static_cast<int>(k) % picture.columns;
        const int bottom = (rows - 1 - tileRow) * tileHeight;
        const std::size_t rowBytes = static_cast<std::size_t>(tileWidth) * 3;
        for (int y = 0; y < tileHeight; ++y)
            std::memcpy(canvas + (static_cast<std::size_t>(bottom + y) * static_cast<std::size_t>(picture.width) +
                                  static_cast<std::size_t>(tileColumn) * static_cast<std::size_t>(tileWidth)) *
                                     3,
                        source + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    }

    // Encoded in memory: the file is written by the tool's own rule, and VTK's
    // file errors (a misleading "Ran out of disk space" for an unwritable path) never arise.
    vtkNew<vtkPNGWriter> writer;
    writer->WriteToMemoryOn();
    writer->SetInputData(mosaic);
    writer->Write();
    vtkUnsignedCharArray* bytes = writer->GetResult();
    if (writer->GetErrorCode() != 0 || !bytes || bytes->GetNumberOfValues() == 0) {
        picture.problem = "the PNG encoder failed";
        return picture;
    }
    const unsigned char* data = bytes->GetPointer(0);
    png.assign(data, data + bytes->GetNumberOfValues());
    return picture;
}

}  // namespace orna::tool

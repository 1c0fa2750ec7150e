#include "snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>

#include <pcl/visualization/pcl_visualizer.h>
#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkWindowToImageFilter.h>

#include "library_output.h"

namespace orna_tool {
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
// match pixel for pixel. It looks across the box's thinnest side (down on a
// flat terrain, at the front of a wall), from a little above when that side
// is horizontal, and backs off until the whole box fits.
struct View {
    Vec position, focus, up;
};

constexpr double kViewAngle = 30.0;  // degrees, vertical
constexpr double kDegree = 3.14159265358979323846 / 180.0;

View framing(const float low[3], const float high[3]) {
    const Vec centre{{0.5 * (low[0] + high[0]), 0.5 * (low[1] + high[1]), 0.5 * (low[2] + high[2])}};
    const double extent[3] = {double(high[0]) - low[0], double(high[1]) - low[1], double(high[2]) - low[2]};
    const int thin = static_cast<int>(std::min_element(extent, extent + 3) - extent);
    Vec direction{{0, 0, -1}}, up{{0, 1, 0}};
    if (thin != 2) {
        const double tilt = 25.0 * kDegree;
        direction = Vec{{0, 0, -std::sin(tilt)}};
        direction.v[thin] = std::cos(tilt);
        up = Vec{{0, 0, std::cos(tilt)}};
        up.v[thin] = std::sin(tilt);
    }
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
    const double aspect = double(kTileWidth) / kTileHeight;
    double distance = 1.08 * std::max(halfUp / slope, halfRight / (slope * aspect)) + halfDepth;
    if (!(distance > 0)) distance = 1.0;
    return {add(centre, direction, -distance), centre, up};
}

Cloud::Ptr layerCloud(TORVEN_PCL::PointCloudWrapper& cloud, int layer, int points) {
    Cloud::Ptr out(new Cloud);
    out->reserve(static_cast<std::size_t>(points));
    for (int j = 0; j < points; ++j) {
        pcl::PointXYZRGB p;
        p.x = cloud.X(layer, j);
        p.y = cloud.Y(layer, j);
        p.z = cloud.Z(layer, j);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        p.r = static_cast<std::uint8_t>(cloud.R(layer, j));
        p.g = static_cast<std::uint8_t>(cloud.G(layer, j));
        p.b = static_cast<std::uint8_t>(cloud.B(layer, j));
        out->push_back(p);
    }
    return out;
}

std::string tileLabel(const CaptureSet& set, std::size_t i) {
    const LayerSummary& l = set.layers[i];
    std::string label = std::to_string(i + 1) + "/" + std::to_string(set.layers.size()) + "  " + l.description;
    if (l.kind != "-") label += "  (" + l.kind + ")";
    return label + "  " + std::to_string(l.points) + " points";
}

SnapshotPicture render(CaptureSet& set, const std::string& pngPath) {
    SnapshotPicture picture;
    const std::size_t tiles = set.layers.size();
    picture.columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(tiles))));
    const int rows = static_cast<int>((tiles + static_cast<std::size_t>(picture.columns) - 1) /
                                      static_cast<std::size_t>(picture.columns));
    picture.width = picture.columns * kTileWidth;
    picture.height = rows * kTileHeight;

    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    bool anyBox = false;
    for (const LayerSummary& l : set.layers) {
        if (!l.hasBox) continue;
        for (int a = 0; a < 3; ++a) {
            low[a] = anyBox ? std::min(low[a], l.low[a]) : l.low[a];
            high[a] = anyBox ? std::max(high[a], l.high[a]) : l.high[a];
        }
        anyBox = true;
    }
    const View view = framing(low, high);

    vtkNew<vtkImageData> mosaic;
    mosaic->SetDimensions(picture.width, picture.height, 1);
    mosaic->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    auto* const canvas = static_cast<unsigned char*>(mosaic->GetScalarPointer());
    std::memset(canvas, 0, static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3);

    pcl::visualization::PCLVisualizer viewer("orna snapshot", false);
    vtkRenderWindow* window = viewer.getRenderWindow();
    // Drawn off screen: nothing appears on a user's desktop, and exact
    // colours, with no multisample blending at the edges of points.
    window->SetOffScreenRendering(1);
    window->SetMultiSamples(0);
    window->SetSize(kTileWidth, kTileHeight);
    viewer.setBackgroundColor(0.0, 0.0, 0.0);
    viewer.setShowFPS(false);
    vtkRenderer* renderer = viewer.getRendererCollection()->GetFirstRenderer();

    for (std::size_t i = 0; i < tiles; ++i) {
        const int layer = static_cast<int>(i);
        progress("rendering layer %zu/%zu (%s)", i + 1, tiles, set.layers[i].description.c_str());
        const Cloud::Ptr points = layerCloud(*set.cloud, layer, std::max(set.layers[i].points, 0));
        viewer.removePointCloud("layer");
        pcl::visualization::PointCloudColorHandlerRGBField<pcl::PointXYZRGB> colours(points);
        viewer.addPointCloud<pcl::PointXYZRGB>(points, colours, "layer");
        viewer.setPointCloudRenderingProperties(pcl::visualization::PCL_VISUALIZER_POINT_SIZE, 3, "layer");
        viewer.removeShape("label");
        viewer.addText(tileLabel(set, i), 10, 10, 16, 1.0, 1.0, 1.0, "label");

        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(view.focus.v);
        camera->SetPosition(view.position.v);
        camera->SetViewUp(view.up.v);
        camera->SetViewAngle(kViewAngle);
        renderer->ResetCameraClippingRange();
        window->Render();

        vtkNew<vtkWindowToImageFilter> grab;
        grab->SetInput(window);
        grab->SetInputBufferTypeToRGB();
        grab->ReadFrontBufferOff();
        grab->Update();
        vtkImageData* tile = grab->GetOutput();
        int size[3] = {0, 0, 0};
        tile->GetDimensions(size);
        if (size[0] != kTileWidth || size[1] != kTileHeight) {
            picture.problem = "the renderer gave a " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                              " tile instead of " + std::to_string(kTileWidth) + "x" + std::to_string(kTileHeight);
            return picture;
        }
        // VTK images start at the bottom row; tile 0 goes top left.
        const auto* source = static_cast<const unsigned char*>(tile->GetScalarPointer());
        const int tileRow = layer / picture.columns, tileColumn = layer % picture.columns;
        const int bottom = (rows - 1 - tileRow) * kTileHeight;
        const std::size_t rowBytes = std::size_t{kTileWidth} * 3;
        for (int y = 0; y < kTileHeight; ++y)
            std::memcpy(canvas + (static_cast<std::size_t>(bottom + y) * static_cast<std::size_t>(picture.width) +
                                  static_cast<std::size_t>(tileColumn) * kTileWidth) * 3,
                        source + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    }

    vtkNew<vtkPNGWriter> writer;
    writer->SetFileName(pngPath.c_str());
    writer->SetInputData(mosaic);
    writer->Write();
    if (writer->GetErrorCode() != 0) picture.problem = "cannot write '" + pngPath + "'";
    return picture;
}

}  // namespace

SnapshotPicture writeSnapshot(CaptureSet& set, const std::string& pngPath) {
    SnapshotPicture picture;
    std::error_code ignored;
    const bool existed = std::filesystem::exists(pngPath, ignored);
    try {
        picture = render(set, pngPath);
    } catch (const std::exception& error) {
        picture.problem = std::string("rendering failed: ") + error.what();
    }
    if (!picture.problem.empty() && !existed) std::filesystem::remove(pngPath, ignored);
    return picture;
}

}  // namespace orna_tool

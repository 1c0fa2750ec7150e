#include "viewer/layer_actor.h"

#include <algorithm>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkMatrix4x4.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTypeInt32Array.h>
#include <vtkUnsignedCharArray.h>

#include "viewer/shared_coordinates.h"

namespace ornapcl {
namespace {

// One poly-vertex cell over ids[begin, end): a view of the draw order, not a copy.
vtkSmartPointer<vtkCellArray> vertexCell(std::vector<std::int32_t>& ids, std::size_t begin, std::size_t end) {
    vtkNew<vtkTypeInt32Array> offsets;
    offsets->SetNumberOfValues(2);
    offsets->SetValue(0, 0);
    offsets->SetValue(1, static_cast<std::int32_t>(end - begin));
    vtkNew<vtkTypeInt32Array> connectivity;
    static std::int32_t none = 0;  // a valid pointer for an empty view
    connectivity->SetArray(end > begin ? ids.data() + begin : &none, static_cast<vtkIdType>(end - begin), 1);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(offsets, connectivity);
    return cells;
}

// The coordinates as floats, once for every layer of the set. A point left
// out of the drawing takes the first drawn point's place, so that the array's
// range (which the renderer's coordinate shift is taken from) is that of the
// points drawn.
vtkSmartPointer<vtkPoints> coordinatesOf(const pcl::PointCloud<pcl::PointXYZRGB>& layer, const DrawOrder& order) {
    vtkNew<vtkFloatArray> xyz;
    xyz->SetNumberOfComponents(3);
    xyz->SetNumberOfTuples(static_cast<vtkIdType>(layer.points.size()));
    float* out = xyz->GetPointer(0);
    const pcl::PointXYZRGB stand = order.ids.empty() ? pcl::PointXYZRGB() : layer.points[order.ids.front()];
    for (const pcl::PointXYZRGB& p : layer.points) {
        const pcl::PointXYZRGB& q = drawnPoint(p) ? p : stand;
        *out++ = q.x;
        *out++ = q.y;
        *out++ = q.z;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(xyz);
    return points;
}

// RGBA, opaque: four bytes a point are what the renderer uploads as they are.
vtkSmartPointer<vtkUnsignedCharArray> coloursOf(const pcl::PointCloud<pcl::PointXYZRGB>& layer) {
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("rgba");
    colours->SetNumberOfComponents(4);
    colours->SetNumberOfTuples(static_cast<vtkIdType>(layer.points.size()));
    unsigned char* out = colours->GetPointer(0);
    for (const pcl::PointXYZRGB& p : layer.points) {
        *out++ = p.r;
        *out++ = p.g;
        *out++ = p.b;
        *out++ = 255;
    }
    return colours;
}

vtkSmartPointer<vtkPolyDataMapper> mapperOf(vtkPolyData* data) {
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(data);
    mapper->SetScalarModeToUsePointData();
    mapper->SetColorModeToDirectScalars();
    mapper->ScalarVisibilityOn();
    // The data is changed in place only: no pipeline to update before each frame.
    mapper->StaticOn();
    return mapper;
}

}  // namespace

vtkStandardNewMacro(LayerActor);

LayerActor::LayerActor() = default;
LayerActor::~LayerActor() = default;

LayerActor::PointSet LayerActor::makePointSet(const Cloud& layer, const DrawSettings& settings) const {
    PointSet set;
    set.order = drawOrder(layer, settings.budget);
    set.stepEnds = stepEnds(set.order, settings.stepPoints);
    set.points = coordinatesOf(layer, set.order);
    set.whole = vtkSmartPointer<vtkPolyData>::New();
    set.whole->SetPoints(set.points);
    set.whole->SetVerts(vertexCell(set.order.ids, 0, set.order.ids.size()));
    std::size_t begin = 0;
    for (const std::size_t end : set.stepEnds) {
        auto step = vtkSmartPointer<vtkPolyData>::New();
        step->SetPoints(set.points);
        step->SetVerts(vertexCell(set.order.ids, begin, end));
        set.mappers.push_back(mapperOf(step));
        set.steps.push_back(step);
        begin = end;
    }
    return set;
}

void LayerActor::setLayers(const std::vector<Cloud::ConstPtr>& layers, const DrawSettings& settings) {
    static const Cloud kEmpty;
    std::vector<const Cloud*> clouds;
    for (const Cloud::ConstPtr& layer : layers) clouds.push_back(layer ? layer.get() : &kEmpty);
    const std::vector<std::size_t> owners = coordinateOwners(clouds);
    sets_.clear();
    setOfLayer_.assign(layers.size(), 0);
    colours_.clear();
    std::vector<std::size_t> setOfOwner(layers.size(), 0);
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        if (owners[i] == i) {
            setOfOwner[i] = sets_.size();
            sets_.push_back(makePointSet(*clouds[i], settings));
        }
        setOfLayer_[i] = setOfOwner[owners[i]];
        colours_.push_back(coloursOf(*clouds[i]));
    }
    // The mapper PCL's map and the host see: the shown layer's whole data.
    this->SetMapper(mapperOf(sets_.empty() ? vtkNew<vtkPolyData>().GetPointer() : sets_.front().whole.Get()));
    show(0);
}

const DrawOrder* LayerActor::shownOrder() const {
    return shown_ < setOfLayer_.size() ? &sets_[setOfLayer_[shown_]].order : nullptr;
}

void LayerActor::show(std::size_t layer) {
    shown_ = layer;
    if (layer >= setOfLayer_.size()) {
        refinement_.reset(0);
        this->Modified();
        return;
    }
    PointSet& set = sets_[setOfLayer_[layer]];
    vtkUnsignedCharArray* colours = colours_[layer];
    set.whole->GetPointData()->SetScalars(colours);
    for (const auto& step : set.steps) step->GetPointData()->SetScalars(colours);
    auto* mapper = vtkPolyDataMapper::SafeDownCast(this->GetMapper());
    if (mapper && mapper->GetInput() != set.whole) mapper->SetInputData(set.whole);
    refinement_.reset(set.stepEnds.size());
    this->Modified();
}

FramePlan LayerActor::beginFrame(bool restart) {
    plan_ = refinement_.nextFrame(restart);
    return plan_;
}

void LayerActor::Render(vtkRenderer* renderer, vtkMapper*) {
    if (!plan_.draws || shown_ >= setOfLayer_.size()) return;
    vtkPolyDataMapper* step = sets_[setOfLayer_[shown_]].mappers[plan_.step];
    // As vtkLODActor draws its chosen mapper: through its device actor, with this actor's property and matrix.
    this->GetProperty()->Render(this, renderer);
    this->Device->SetProperty(this->GetProperty());
    this->GetMatrix(this->Device->GetUserMatrix());
    this->Device->Render(renderer, step);
}

void LayerActor::ReleaseGraphicsResources(vtkWindow* window) {
    this->Superclass::ReleaseGraphicsResources(window);
    for (const PointSet& set : sets_)
        for (const auto& mapper : set.mappers) mapper->ReleaseGraphicsResources(window);
}

}  // namespace ornapcl

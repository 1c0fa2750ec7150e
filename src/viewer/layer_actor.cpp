#include "viewer/layer_actor.h"

#include <algorithm>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkMatrix4x4.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLPolyDataMapper.h>
#include <vtkOpenGLVertexBufferObject.h>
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

// What a layer without a cloud is drawn as.
const pcl::PointCloud<pcl::PointXYZRGB>& emptyLayer() {
    static const pcl::PointCloud<pcl::PointXYZRGB> empty;
    return empty;
}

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
vtkSmartPointer<vtkPoints> coordinatesOf(const pcl::PointCloud<pcl::PointXYZRGB>& layer, const DrawOrder& order,
                                         const Parallel& parallel, const Placement& placement) {
    vtkNew<vtkFloatArray> xyz;
    xyz->SetNumberOfComponents(3);
    xyz->SetNumberOfTuples(static_cast<vtkIdType>(layer.points.size()));
    float* const out = xyz->GetPointer(0);
    const pcl::PointXYZRGB stand = order.ids.empty() ? pcl::PointXYZRGB() : layer.points[order.ids.front()];
    const Parts parts(layer.points.size());
    parallel(parts.parts, [&](std::size_t k) {
        for (std::size_t i = parts.begin(k); i < parts.begin(k + 1); ++i) {
            const pcl::PointXYZRGB& q = drawnPoint(layer.points[i]) ? layer.points[i] : stand;
            out[3 * i] = placement.at(q.x, 0);
            out[3 * i + 1] = placement.at(q.y, 1);
            out[3 * i + 2] = placement.at(q.z, 2);
        }
    });
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(xyz);
    return points;
}

// The shown layer's colours, RGBA and opaque: four bytes a point are what the
// renderer uploads as they are.
void fillColours(vtkUnsignedCharArray& colours, const pcl::PointCloud<pcl::PointXYZRGB>& layer,
                 const Parallel& parallel) {
    unsigned char* const out = colours.GetPointer(0);
    const Parts parts(
        std::min<std::size_t>(layer.points.size(), static_cast<std::size_t>(colours.GetNumberOfTuples())));
    parallel(parts.parts, [&](std::size_t k) {
        for (std::size_t i = parts.begin(k); i < parts.begin(k + 1); ++i) {
            const pcl::PointXYZRGB& p = layer.points[i];
            out[4 * i] = p.r;
            out[4 * i + 1] = p.g;
            out[4 * i + 2] = p.b;
            out[4 * i + 3] = 255;
        }
    });
    colours.Modified();
}

// Whether the renderer must shift the coordinates before it hands them to
// the GL as floats: only where the points lie far from the origin for their
// size, as VTK's own automatic rule says first. (That rule also shifts and
// scales any set more than about 30 m across, which gains nothing over the
// floats the layers hold already and costs a second copy of the coordinates.)
bool farFromOrigin(vtkPoints& points) {
    double bounds[6];
    points.GetData()->GetRange(bounds, 0);
    points.GetData()->GetRange(bounds + 2, 1);
    points.GetData()->GetRange(bounds + 4, 2);
    double diagonal2 = 0, distance2 = 0;
    for (int a = 0; a < 3; ++a) {
        const double extent = bounds[2 * a + 1] - bounds[2 * a], centre = 0.5 * (bounds[2 * a + 1] + bounds[2 * a]);
        diagonal2 += extent * extent;
        distance2 += centre * centre;
    }
    return diagonal2 > 0 ? distance2 / diagonal2 > 1.0e6 : distance2 > 1.0e6;
}

vtkSmartPointer<vtkPolyDataMapper> mapperOf(vtkPolyData* data, bool shift) {
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(data);
    mapper->SetScalarModeToUsePointData();
    mapper->SetColorModeToDirectScalars();
    mapper->ScalarVisibilityOn();
    // The data is changed in place only: no pipeline to update before each frame.
    mapper->StaticOn();
    if (auto* gl = vtkOpenGLPolyDataMapper::SafeDownCast(mapper))
        gl->SetVBOShiftScaleMethod(shift ? vtkOpenGLVertexBufferObject::AUTO_SHIFT_SCALE
                                         : vtkOpenGLVertexBufferObject::DISABLE_SHIFT_SCALE);
    return mapper;
}

}  // namespace

vtkStandardNewMacro(LayerActor);

LayerActor::LayerActor() = default;
LayerActor::~LayerActor() = default;

LayerActor::PointSet LayerActor::makePointSet(const Cloud& layer, const DrawSettings& settings,
                                              const Parallel& parallel, const Placement& placement) {
    PointSet set;
    set.order = drawOrder(layer, settings, parallel);
    set.stepEnds = stepEnds(set.order, settings.stepPoints);
    set.points = coordinatesOf(layer, set.order, parallel, placement);
    set.colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    set.colours->SetName("rgba");
    set.colours->SetNumberOfComponents(4);
    set.colours->SetNumberOfTuples(static_cast<vtkIdType>(layer.points.size()));
    set.whole = vtkSmartPointer<vtkPolyData>::New();
    set.whole->SetPoints(set.points);
    set.whole->SetVerts(vertexCell(set.order.ids, 0, set.order.ids.size()));
    set.whole->GetPointData()->SetScalars(set.colours);
    const bool shift = farFromOrigin(*set.points);
    std::size_t begin = 0;
    for (const std::size_t end : set.stepEnds) {
        auto step = vtkSmartPointer<vtkPolyData>::New();
        step->SetPoints(set.points);
        step->SetVerts(vertexCell(set.order.ids, begin, end));
        step->GetPointData()->SetScalars(set.colours);
        set.mappers.push_back(mapperOf(step, shift));
        set.steps.push_back(step);
        begin = end;
    }
    return set;
}

void LayerActor::setLayers(const std::vector<Cloud::ConstPtr>& layers, const DrawSettings& settings,
                           const Parallel& parallel, const Placement& placement) {
    std::vector<const Cloud*> clouds;
    clouds.reserve(layers.size());
    for (const Cloud::ConstPtr& layer : layers) clouds.push_back(layer ? layer.get() : &emptyLayer());
    const std::size_t count = clouds.size();
    // Whether each layer has the first layer's coordinates, at once: the
    // common case, which leaves nothing else to compare.
    std::vector<char> likeFirst(count, 1);
    parallel(count > 1 ? count - 1 : 0,
             [&](std::size_t task) { likeFirst[task + 1] = sameCoordinates(*clouds[0], *clouds[task + 1]); });
    const std::vector<std::size_t> owners = coordinateOwners(count, [&](std::size_t a, std::size_t b) {
        return a == 0 ? likeFirst[b] != 0 : sameCoordinates(*clouds[a], *clouds[b]);
    });
    layers_ = layers;
    parallel_ = parallel;
    settings_ = settings;
    sets_.clear();
    setOfLayer_.assign(count, 0);
    std::vector<std::size_t> setOfOwner(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (owners[i] == i) {
            setOfOwner[i] = sets_.size();
            sets_.push_back(makePointSet(*clouds[i], settings, parallel, placement));
        }
        setOfLayer_[i] = setOfOwner[owners[i]];
    }
    // The mapper PCL's map and the host see: the shown layer's whole data.
    this->SetMapper(mapperOf(sets_.empty() ? vtkNew<vtkPolyData>().GetPointer() : sets_.front().whole.Get(), false));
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
    fillColours(*set.colours, layers_[layer] ? *layers_[layer] : emptyLayer(), parallel_);
    auto* mapper = vtkPolyDataMapper::SafeDownCast(this->GetMapper());
    if (mapper && mapper->GetInput() != set.whole) mapper->SetInputData(set.whole);
    refinement_.reset(set.stepEnds.size());
    this->Modified();
}

FramePlan LayerActor::beginFrame(bool restart, bool moving) {
    if (moving && !restart && !refinement_.pending()) {
        // A frame of a moving camera that has not moved since the last one (the
        // interactor's timer redraws): the subset on the picture stays, no step is added.
        timed_ = false;
        plan_ = refinement_.nextFrame(false, 0);
        return plan_;
    }
    const bool startsOver = restart || moving || refinement_.pending();
    std::size_t most = stepsWithin(startsOver ? settings_.frameSeconds : settings_.stepSeconds, secondsPerPoint_,
                                   settings_.stepPoints);
    if (startsOver && shown_ < setOfLayer_.size())
        most = std::min(most, sets_[setOfLayer_[shown_]].order.roundEnds.size());
    else if (!(secondsPerPoint_ > 0)) most = 1;  // nothing known yet: a single step, to learn from
    // The first frame of a layer also hands the renderer its colours (and the
    // very first its coordinates and shaders): its time says nothing of the next.
    timed_ = !refinement_.pending();
    plan_ = refinement_.nextFrame(restart || moving, most);
    return plan_;
}

std::size_t LayerActor::pointsIn(const FramePlan& plan) const {
    if (!plan.draws() || shown_ >= setOfLayer_.size()) return 0;
    const std::vector<std::size_t>& ends = sets_[setOfLayer_[shown_]].stepEnds;
    const std::size_t begin = plan.first == 0 ? 0 : ends[plan.first - 1];
    return ends[plan.first + plan.count - 1] - begin;
}

void LayerActor::endFrame(double seconds) {
    const std::size_t points = timed_ ? pointsIn(plan_) : 0;
    if (points == 0) return;
    // Half the last frame, half those before: steady, and quick to follow a machine that slows down.
    const double perPoint = seconds / static_cast<double>(points);
    secondsPerPoint_ = secondsPerPoint_ > 0 ? 0.5 * (secondsPerPoint_ + perPoint) : perPoint;
}

void LayerActor::Render(vtkRenderer* renderer, vtkMapper*) {
    if (!plan_.draws() || shown_ >= setOfLayer_.size()) return;
    const PointSet& set = sets_[setOfLayer_[shown_]];
    // As vtkLODActor draws its chosen mapper: through its device actor, with this actor's property and matrix.
    this->GetProperty()->Render(this, renderer);
    this->Device->SetProperty(this->GetProperty());
    this->GetMatrix(this->Device->GetUserMatrix());
    for (std::size_t step = plan_.first; step < plan_.first + plan_.count; ++step)
        this->Device->Render(renderer, set.mappers[step]);
}

void LayerActor::ReleaseGraphicsResources(vtkWindow* window) {
    this->Superclass::ReleaseGraphicsResources(window);
    for (const PointSet& set : sets_)
        for (const auto& mapper : set.mappers) mapper->ReleaseGraphicsResources(window);
}

}  // namespace ornapcl

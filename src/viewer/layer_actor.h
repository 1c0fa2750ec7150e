// The window's "cloud": the layers of a set drawn over as few sets of points
// as their coordinates allow. The coordinates of each distinct set are made
// into one float array, once; the shown layer's colours fill one RGBA array
// over its set. A switch between layers of one set changes only the colours
// (taken from the layer, 4 bytes a point, at the memory of one layer's instead
// of every layer's); a frame draws a run of steps of the shown layer's draw order,
// as its Refinement plans, and SteppedPass keeps the picture between frames.
#ifndef ORNAPCL_LAYER_ACTOR_H
#define ORNAPCL_LAYER_ACTOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkLODActor.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include "viewer/draw_order.h"
#include "viewer/refinement.h"
#include "viewer/tasks.h"

class vtkPoints;
class vtkPolyData;
class vtkPolyDataMapper;

namespace ornapcl {

class LayerActor : public vtkLODActor {
public:
    using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

    static LayerActor* New();

    // Makes the window's arrays from the layers and shows the first one, its
    // work (and each later switch's) shared out by `parallel`. The actor holds
    // the layers, as they are, to take the shown layer's colours from.
    void setLayers(const std::vector<Cloud::ConstPtr>& layers, const DrawSettings& settings,
                   const Parallel& parallel = oneByOne, const Placement& placement = {});

    // Which layer the next frames draw; an index past the layers shows nothing.
    void show(std::size_t layer);
    std::size_t shown() const { return shown_; }
    std::size_t layers() const { return setOfLayer_.size(); }
    std::size_t pointSets() const { return sets_.size(); }
    std::size_t pointSetOf(std::size_t layer) const { return setOfLayer_.at(layer); }
    // The shown layer's drawing, step by step.
    const Refinement& refinement() const { return refinement_; }
    const DrawOrder* shownOrder() const;

    // Called once at the start of every frame of the window, before anything
    // is drawn: `restart` when what is seen changed, `moving` while the camera
    // moves. A frame that starts over draws no more than the budget subset; a
    // frame of a moving camera that is where it was draws nothing new.
    FramePlan beginFrame(bool restart, bool moving);
    // Called at the end of the frame with what it took: how many steps the next frames draw.
    void endFrame(double seconds);
    // The points a frame of the shown layer draws.
    std::size_t pointsIn(const FramePlan& plan) const;

    void Render(vtkRenderer* renderer, vtkMapper* mapper) override;
    void ReleaseGraphicsResources(vtkWindow* window) override;

protected:
    LayerActor();
    ~LayerActor() override;

private:
    // One distinct set of coordinates and the drawing of its steps.
    struct PointSet {
        DrawOrder order;                    // its ids back the cell arrays below: never resized after they are made
        std::vector<std::size_t> stepEnds;  // the first order.roundEnds.size() are the subset's
        vtkSmartPointer<vtkPoints> points;
        // The shown layer's colours, taken from it at each switch: one array
        // (and one buffer of the renderer's) whatever the number of layers.
        vtkSmartPointer<vtkUnsignedCharArray> colours;
        vtkSmartPointer<vtkPolyData> whole;  // every point drawn: the data the window holds under "cloud"
        std::vector<vtkSmartPointer<vtkPolyData>> steps;
        std::vector<vtkSmartPointer<vtkPolyDataMapper>> mappers;
    };

    static PointSet makePointSet(const Cloud& layer, const DrawSettings& settings, const Parallel& parallel,
                                 const Placement& placement);

    std::vector<PointSet> sets_;
    std::vector<std::size_t> setOfLayer_;
    std::vector<Cloud::ConstPtr> layers_;  // shared with the object on view, never copied
    Parallel parallel_ = oneByOne;
    std::size_t shown_ = 0;
    DrawSettings settings_;
    Refinement refinement_;
    FramePlan plan_;
    double secondsPerPoint_ = 0;  // as the last frames drew; 0 before any
    bool timed_ = false;          // the frame under way tells the time per point

    LayerActor(const LayerActor&) = delete;
    void operator=(const LayerActor&) = delete;

public:
    vtkTypeMacro(LayerActor, vtkLODActor)
};

}  // namespace ornapcl

#endif

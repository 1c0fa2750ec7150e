// The window's "cloud": the layers of a set drawn over as few sets of points
// as their coordinates allow. The coordinates of each distinct set are made
// into one float array, once; each layer is one RGBA array over its set. A
// layer switch within a set changes only the colours drawn; a frame draws one
// step of the shown layer's draw order, as its Refinement plans, and
// SteppedPass keeps the picture between frames.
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

class vtkPoints;
class vtkPolyData;
class vtkPolyDataMapper;

namespace ornapcl {

struct DrawSettings {
    std::size_t budget = 500000;      // points of a moving frame, and of a large layer's first frame
    std::size_t stepPoints = 500000;  // points each later frame adds until the layer is whole
};

class LayerActor : public vtkLODActor {
public:
    using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

    static LayerActor* New();
    vtkTypeMacro(LayerActor, vtkLODActor)

        // Makes the window's arrays from the layers and shows the first one. The
        // actor keeps no reference to the layers.
        void setLayers(const std::vector<Cloud::ConstPtr>& layers, const DrawSettings& settings);

    // Which layer the next frames draw; an index past the layers shows nothing.
    void show(std::size_t layer);
    std::size_t shown() const { return shown_; }
    std::size_t layers() const { return setOfLayer_.size(); }
    std::size_t pointSets() const { return sets_.size(); }
    std::size_t pointSetOf(std::size_t layer) const { return setOfLayer_.at(layer); }
    // The layer's colours as the window holds them: 4 bytes a point.
    vtkUnsignedCharArray* colours(std::size_t layer) const { return colours_.at(layer); }
    // The shown layer's drawing, step by step.
    const Refinement& refinement() const { return refinement_; }
    const DrawOrder* shownOrder() const;

    // Called once at the start of every frame of the window, before anything is drawn.
    FramePlan beginFrame(bool restart);

    void Render(vtkRenderer* renderer, vtkMapper* mapper) override;
    void ReleaseGraphicsResources(vtkWindow* window) override;

protected:
    LayerActor();
    ~LayerActor() override;

private:
    // One distinct set of coordinates and the drawing of its steps.
    struct PointSet {
        DrawOrder order;  // its ids back the cell arrays below: never resized after they are made
        std::vector<std::size_t> stepEnds;
        vtkSmartPointer<vtkPoints> points;
        vtkSmartPointer<vtkPolyData> whole;  // every point drawn: the data the window holds under "cloud"
        std::vector<vtkSmartPointer<vtkPolyData>> steps;
        std::vector<vtkSmartPointer<vtkPolyDataMapper>> mappers;
    };

    PointSet makePointSet(const Cloud& layer, const DrawSettings& settings) const;

    std::vector<PointSet> sets_;
    std::vector<std::size_t> setOfLayer_;
    std::vector<vtkSmartPointer<vtkUnsignedCharArray>> colours_;
    std::size_t shown_ = 0;
    Refinement refinement_;
    FramePlan plan_;

    LayerActor(const LayerActor&) = delete;
    void operator=(const LayerActor&) = delete;
};

}  // namespace ornapcl

#endif

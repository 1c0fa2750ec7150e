// The viewer over real windows on an X display (a private Xvfb when none is set).
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkDataArray.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkInteractorStyle.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkTextActor.h>
#include <vtkWindowToImageFilter.h>

#include "ply_builder.h"
#include "test_support.h"
#include "viewer/keyboard_control.h"
#include "viewer/layer_drawing.h"
#include "viewer/layer_viewer.h"
#include "viewer/viewer_state.h"

// Last: Xlib defines macros (None, Status) that clash with C++ names.
#include <X11/Xlib.h>

namespace {

using orna::test::Access;
using orna::test::Wrapper;
using pcl::visualization::KeyboardEvent;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// What the window's "cloud" entry really holds: its points and colours.
struct Shown {
    // Flat, three floats per point in point order, so a cloud of 600 points gives 1800 entries.
    std::vector<float> xyz;
    std::vector<Rgb> colours;
};

// Reads back from VTK what the window would draw, not what the viewer was given. A window without
// a "cloud" entry gives an empty result, so a test comparing points or colours then fails on the
// comparison.
Shown shownCloud(pcl::visualization::PCLVisualizer& window) {
    Shown shown;
    const auto entry = window.getCloudActorMap()->find("cloud");
    if (entry == window.getCloudActorMap()->end()) return shown;
    vtkPolyData* data = vtkPolyData::SafeDownCast(entry->second.actor->GetMapper()->GetInput());
    for (vtkIdType i = 0; i < data->GetNumberOfPoints(); ++i) {
        double p[3];
        data->GetPoint(i, p);
        for (double c : p) shown.xyz.push_back(static_cast<float>(c));
    }
    vtkDataArray* scalars = data->GetPointData()->GetScalars();
    // The loop condition also tests the array pointer: a cloud without scalars leaves the colours
    // empty while its points are still returned.
    for (vtkIdType i = 0; scalars && i < scalars->GetNumberOfTuples(); ++i) {
        double* t = scalars->GetTuple(i);
        shown.colours.push_back({static_cast<int>(t[0]), static_cast<int>(t[1]), static_cast<int>(t[2])});
    }
    return shown;
}

// The two marker strings tell an id that is absent from one that belongs to something other than a
// text. OneLayerShowsOnlyTheCount relies on the first to prove that no "color" text was added.
std::string text(pcl::visualization::PCLVisualizer& window, const std::string& id) {
    const auto entry = window.getShapeActorMap()->find(id);
    if (entry == window.getShapeActorMap()->end()) return "<none>";
    vtkTextActor* actor = vtkTextActor::SafeDownCast(entry->second);
    return actor ? actor->GetInput() : "<not text>";
}

std::vector<double> background(pcl::visualization::PCLVisualizer& window) {
    double rgb[3];
    window.getRendererCollection()->GetFirstRenderer()->GetBackground(rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// What visualizar hands the viewer, from the object's fields.
ornapcl::ViewerInput inputOf(const Wrapper& w) {
    // Positional, so the order must stay that of ViewerInput: layers, descriptions, described
    // count, points, low corner, high corner. The drawing settings that SteppedViewerTest adds as
    // a seventh value are left out here.
    return {Access::nubes(w),   Access::descripcion(w), Access::ncolores(w),
            Access::npoints(w), Access::puntoMin(w),    Access::puntoMax(w)};
}

// Calls the viewer's keyboard callback directly, so these tests need no X key event. The
// callback's second argument is the address of the window's smart pointer, not of the window
// itself. A call only leaves a request or changes the grey; a layer switch waits for pass or
// serveRequest.
void key(ornapcl::LayerViewer& viewer, const std::string& symbol, bool down) {
    const KeyboardEvent event(down, symbol, symbol.empty() ? '\0' : symbol[0], false, false, false);
    ornapcl::eventoTeclado(event, &viewer.window());
}

// Three layers of three points, each layer a colour of its own, as a capture set leaves them.
class ViewerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(orna::test::ensureDisplay()) << "no X display and no Xvfb"; }

    // Builds the capture set the way a reader of files would, description first and then the
    // layer. The colour strength is 10, 20 or 30 by layer, so a colour read back from the window
    // tells which layer is shown.
    void SetUp() override {
        const std::vector<std::string> names = {"s.ply", "s.RGB.ply", "s.THERMAL.ply"};
        orna::test::captureStdout([&] {
            for (std::size_t i = 0; i < names.size(); ++i) {
                const int c = 10 * static_cast<int>(i + 1);
                orna::test::PlyBuilder ply;
                ply.element("vertex", 3).properties(orna::test::kPlyXyzRgb);
                // The coordinates are the same in the three files, which is what lets the start-up
                // test expect one shared point set. The second point sets the high corner of the
                // box, (2,4,6).
                ply.record(0, 0, 0, c, 0, 0).record(2, 4, 6, 0, c, 0).record(1, 1, 1, 0, 0, c);
                const std::string path = dir_.write(names[i], ply.str());
                // Takes the part between "s." and ".ply": "s.RGB.ply" has 9 characters, so
                // substr(2, 3) gives "RGB". The base file has no such part and is named by hand.
                w_.addDescripcionColor(i == 0 ? "XYZ" : names[i].substr(2, names[i].size() - 6).c_str());
                w_.leerFicheroPLY_PCL(path.c_str(), false);
            }
        });
    }

    orna::test::TempDir dir_;
    Wrapper w_;
};

TEST_F(ViewerTest, StartUpShowsTheFirstLayerTextsAndAxes) {
    ornapcl::LayerViewer viewer(inputOf(w_));
    auto& window = *viewer.window();
    EXPECT_EQ(text(window, "npoints"), "NPoints: 3");
    EXPECT_EQ(text(window, "color"), "XYZ (1/3)");
    EXPECT_EQ(text(window, "[z] - Next layer / [b] - Change the background colour"),
              "[z] - Next layer / [b] - Change the background colour");
    EXPECT_EQ(background(window), (std::vector<double>{0, 0, 0}));
    const Shown shown = shownCloud(window);
    EXPECT_EQ(shown.xyz, (std::vector<float>{0, 0, 0, 2, 4, 6, 1, 1, 1}));
    EXPECT_EQ(shown.colours, (std::vector<Rgb>{{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}));
    const ornapcl::LayerActor& layers = *viewer.drawing().actor;
    ASSERT_EQ(layers.layers(), 3u);
    EXPECT_EQ(layers.pointSets(), 1u) << "three layers of the same points share one set of them";
    // The entry PCL keeps under "cloud" must be the viewer's own actor, since PCL calls that look
    // the cloud up by id would otherwise act on a different one.
    EXPECT_EQ(window.getCloudActorMap()->find("cloud")->second.actor.Get(), &layers);
    EXPECT_TRUE(window.contains("reference"));
    // The box of the last layer read is (0,0,0)-(2,4,6): the axes of scale 1 start at (1,2,3).
    double bounds[6] = {0, 0, 0, 0, 0, 0};
    // Looks for the axes by elimination: the texts are 2D actors and are not in this collection,
    // so what remains beside the cloud is the axes. If several remained, the bounds of the last
    // one would be kept.
    vtkActorCollection* actors = window.getRendererCollection()->GetFirstRenderer()->GetActors();
    actors->InitTraversal();
    const vtkActor* cloudActor = window.getCloudActorMap()->find("cloud")->second.actor;
    bool found = false;
    for (vtkActor* a = actors->GetNextActor(); a; a = actors->GetNextActor()) {
        if (a == cloudActor) continue;
        a->GetBounds(bounds);
        found = true;
    }
    ASSERT_TRUE(found);
    // The axes are drawn as thin tubes, so their bounds stand a tube radius out.
    EXPECT_NEAR(bounds[0], 1.0, 0.05);
    // The box centre is (1,2,3) and the axes are 1 long, so they span 1 to 2 in x, 2 to 3 in y and
    // 3 to 4 in z.
    EXPECT_NEAR(bounds[1], 2.0, 0.05);
    EXPECT_NEAR(bounds[2], 2.0, 0.05);
    EXPECT_NEAR(bounds[3], 3.0, 0.05);
    EXPECT_NEAR(bounds[4], 3.0, 0.05);
    EXPECT_NEAR(bounds[5], 4.0, 0.05);
}

TEST_F(ViewerTest, ZPressesStepThroughTheLayersOnePerPass) {
    ornapcl::LayerViewer viewer(inputOf(w_));
    auto& window = *viewer.window();
    // The release comes before any press, so the flag it is checked against cannot have been set
    // by this test already.
    key(viewer, "z", false);
    EXPECT_FALSE(ornapcl::pedirSiguienteCapa) << "a release asks nothing";
    key(viewer, "z", true);
    key(viewer, "Z", true);
    key(viewer, "z", true);
    EXPECT_TRUE(ornapcl::pedirSiguienteCapa);
    // A pass takes the pending request, clears the flag and switches the layer. The flag holds one
    // request and does not count, so the three presses above move from layer 0 to 1 and not back
    // round to 0.
    ASSERT_TRUE(viewer.pass(0));
    EXPECT_FALSE(ornapcl::pedirSiguienteCapa);
    EXPECT_EQ(ornapcl::capaActual, 1) << "several presses in one pass give one switch";
    EXPECT_EQ(text(window, "color"), "RGB (2/3)");
    EXPECT_EQ(text(window, "npoints"), "NPoints: 3");
    EXPECT_EQ(shownCloud(window).colours, (std::vector<Rgb>{{20, 0, 0}, {0, 20, 0}, {0, 0, 20}}));

    ASSERT_TRUE(viewer.pass(0));
    EXPECT_EQ(ornapcl::capaActual, 1) << "no request, no switch";
    // From the second layer, one step reaches the last and the next wraps to the first.
    // serveRequest does the switch on its own, without a whole pass of the window.
    for (const char* expected : {"THERMAL (3/3)", "XYZ (1/3)"}) {
        key(viewer, "Z", true);
        viewer.serveRequest();
        EXPECT_EQ(text(window, "color"), expected);
    }
    EXPECT_EQ(shownCloud(window).colours, (std::vector<Rgb>{{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}));
    // "zz" begins with the right letter, so it proves that the whole symbol is compared and not
    // its first character.
    for (const char* other : {"zz", "x", "", "Shift_L"}) key(viewer, other, true);
    EXPECT_FALSE(ornapcl::pedirSiguienteCapa);
}

TEST_F(ViewerTest, BReleasesStepTheGreyAndWrapAfterTen) {
    // The grey is a global that outlives a viewer, so an earlier test may have left it at another
    // level. The exact levels below need it to start at zero.
    ornapcl::grisFondo = 0.0;
    ornapcl::LayerViewer viewer(inputOf(w_));
    auto& window = *viewer.window();
    key(viewer, "b", true);
    EXPECT_EQ(background(window), (std::vector<double>{0, 0, 0})) << "b acts on the release";
    // The doubles that repeated addition of 0.1 really yields, compared exactly: the third is
    // 0.30000000000000004, not 0.3. Computing the level another way, such as step / 10.0, would
    // fail here although the picture looked the same.
    const double levels[] = {
        0.1, 0.2, 0.30000000000000004, 0.4, 0.5, 0.6, 0.7, 0.7999999999999999, 0.8999999999999999, 0.9999999999999999,
        0.0};
    int i = 0;
    for (double level : levels) {
        // The index alternates the two cases of the letter, beginning with the small one, so both
        // are seen to step the same cycle.
        key(viewer, i++ % 2 ? "B" : "b", false);
        EXPECT_EQ(ornapcl::grisFondo, level);
        EXPECT_EQ(background(window), (std::vector<double>{level, level, level}));
    }
    key(viewer, "bb", false);
    EXPECT_EQ(ornapcl::grisFondo, 0.0);
}

TEST_F(ViewerTest, LaterViewerStartsAtTheFirstLayerAndKeepsTheGrey) {
    {
        // The first viewer lives in a block of its own so that its window is gone before the
        // second opens. It leaves three things behind: a layer index of 1, a raised grey and an
        // unserved request.
        ornapcl::LayerViewer first(inputOf(w_));
        key(first, "z", true);
        first.serveRequest();
        key(first, "b", false);
        key(first, "z", true);  // left pending when the window goes
    }
    // Read and not assumed, because the level the first viewer started from depends on the tests
    // run before this one.
    const double grey = ornapcl::grisFondo;
    ornapcl::LayerViewer second(inputOf(w_));
    EXPECT_EQ(ornapcl::capaActual, 0);
    EXPECT_EQ(text(*second.window(), "color"), "XYZ (1/3)");
    // Only the variable keeps the grey; the new window itself opens black. With 0.1 kept, the
    // first release of "b" in the second window goes on to 0.2 and not to 0.1.
    EXPECT_EQ(background(*second.window()), (std::vector<double>{0, 0, 0}));
    ASSERT_TRUE(second.pass(0));
    EXPECT_EQ(ornapcl::capaActual, 0) << "a request of the earlier window does not carry over";
    key(second, "b", false);
    EXPECT_EQ(ornapcl::grisFondo, grey + 0.1 > 1.0 ? 0.0 : grey + 0.1);
}

TEST_F(ViewerTest, OneLayerShowsOnlyTheCount) {
    ornapcl::ViewerInput input = inputOf(w_);
    // Three layers are still handed over, but one is declared as described. That count decides the
    // cycle and the texts, so neither the layer text nor the key help is added and the shape map
    // holds "npoints" alone.
    input.described = 1;
    ornapcl::LayerViewer viewer(input);
    EXPECT_EQ(text(*viewer.window(), "color"), "<none>");
    EXPECT_EQ(viewer.window()->getShapeActorMap()->size(), 1u);
    // With one layer the cycle leads from 0 back to 0, so the request is served without a change
    // of picture.
    key(viewer, "z", true);
    viewer.serveRequest();
    EXPECT_EQ(ornapcl::capaActual, 0);
    EXPECT_EQ(shownCloud(*viewer.window()).colours.front(), (Rgb{10, 0, 0}));
}

TEST_F(ViewerTest, MarkerLayerAndLongDescriptionsReadNothingPastTheirEnds) {
    // Adds a fourth layer, in plain red and without a description of its own. The viewer then has
    // more layers than descriptions, which is the case the last steps of this test reach.
    w_.procesar();
    std::vector<std::string> descriptions = Access::descripcion(w_);
    descriptions[1] = std::string(600, 'D');
    ornapcl::ViewerInput input = inputOf(w_);
    // The same input with the altered descriptions in second place; the object's own list stays as
    // it was.
    ornapcl::LayerViewer viewer({input.layers, descriptions, input.described, input.points, input.low, input.high});
    auto& window = *viewer.window();
    key(viewer, "z", true);
    viewer.serveRequest();
    // The buffer holds 511 characters and the terminating null. The description alone fills it, so
    // the " (2/4)" that would follow is cut off as well.
    EXPECT_EQ(text(window, "color"), std::string(511, 'D')) << "cut at the 512-byte buffer";
    key(viewer, "z", true);
    viewer.serveRequest();
    // The third press reaches index 3, one past the last description. The viewer must show its
    // substitute text there and not index the list.
    key(viewer, "z", true);
    viewer.serveRequest();
    EXPECT_EQ(text(window, "color"), "(sin descripcion) (4/4)");
    EXPECT_EQ(shownCloud(window).colours, (std::vector<Rgb>{{255, 0, 0}, {255, 0, 0}, {255, 0, 0}}));
}

TEST_F(ViewerTest, RefusesWhatItCannotShow) {
    Wrapper empty;
    EXPECT_EQ(orna::test::captureStdout([&] { empty.visualizar(); }),
              "\nERROR visualizar: el objeto no tiene capas que mostrar");
    // Copied into a string because setenv may invalidate the pointer getenv returned. The suite's
    // set-up has made sure that DISPLAY is set, since a null pointer could not be made into a
    // string.
    const std::string display = std::getenv("DISPLAY");
    ::setenv("DISPLAY", ":9876", 1);  // no server there
    // The output is kept and compared only after DISPLAY is restored, so a failed comparison
    // cannot leave the later tests without their display.
    const std::string out = orna::test::captureStdout([&] { w_.visualizar(); });
    ::setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(out, "\nERROR visualizar: no se puede abrir la pantalla");
    // Descriptions without layers: ncolores 5, three layers.
    orna::test::captureStdout([&] {
        // Each call raises the described count without adding a layer: 3 + 2 = 5 against three
        // layers. The viewer must refuse before it tries to show a layer that does not exist.
        w_.addDescripcionColor("A");
        w_.addDescripcionColor("B");
    });
    EXPECT_EQ(orna::test::captureStdout([&] { w_.visualizar(); }),
              "\nERROR visualizar: ncolores (5) supera el numero de capas (3)");
}

// --- large layers: shared points, steps, a budget while moving ------------------

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

// A 40 x 25 grid, every point at a depth of its own (so that no drawing order
// can change a pixel), in one colour.
Cloud::Ptr gridOf(int r, int g, int b, std::size_t points = 1000) {
    // The default of 1000 points fills 40 columns and 25 rows. A smaller count cuts the grid short
    // but leaves the points it keeps where they were.
    Cloud::Ptr cloud(new Cloud);
    for (std::size_t i = 0; i < points; ++i) {
        pcl::PointXYZRGB p;
        p.x = static_cast<float>(i % 40) * 0.25f;
        p.y = static_cast<float>(i / 40) * 0.25f;
        // 37 and 1000 share no factor, so i * 37 modulo 1000 is different for each i below 1000.
        // Beyond 1000 points the depths would repeat, and two points on one pixel could then
        // depend on the drawing order.
        p.z = static_cast<float>((i * 37) % 1000) * 0.004f;
        p.r = static_cast<std::uint8_t>(r);
        p.g = static_cast<std::uint8_t>(g);
        p.b = static_cast<std::uint8_t>(b);
        cloud->push_back(p);
    }
    return cloud;
}

// The plans of the frames a window presents.
struct PlanLog {
    const ornapcl::SteppedPass* pass = nullptr;
    std::vector<ornapcl::FramePlan> plans;
    // Runs at the end of a render of the watched window, when the pass still holds the plan of
    // that very frame. Frames drawn by a pass and frames drawn by a direct Render are therefore
    // logged alike.
    static void onEnd(vtkObject*, unsigned long, void* self, void*) {
        auto* log = static_cast<PlanLog*>(self);
        log->plans.push_back(log->pass->lastPlan());
    }
    // The pass is stored before the observer is added, since the callback reads it. The window
    // keeps the command alive after the local handle goes, but the command holds a bare pointer to
    // this log: the window must not render once the log is gone.
    void watch(ornapcl::LayerViewer& viewer) {
        pass = viewer.drawing().pass;
        vtkNew<vtkCallbackCommand> command;
        command->SetCallback(&PlanLog::onEnd);
        command->SetClientData(this);
        viewer.window()->getRenderWindow()->AddObserver(vtkCommand::EndEvent, command);
    }
    // The plans since the last frame that started over.
    std::vector<ornapcl::FramePlan> sinceRestart() const {
        // Ends up at the last plan with clear set, and the result includes that plan. If no frame
        // started over it stays at the end and the result is empty.
        auto last = plans.end();
        for (auto it = plans.begin(); it != plans.end(); ++it)
            if (it->clear) last = it;
        return std::vector<ornapcl::FramePlan>(last, plans.end());
    }
};

// A frame that clears the picture and draws step 0, the budget subset. It is what a new layer, a
// moved camera or a first frame must give.
const ornapcl::FramePlan kAfresh{true, 0, 1};
ornapcl::FramePlan adding(std::size_t step) { return {false, step, 1}; }

// Three layers of 1000 points, drawn 40 at first (and while moving) and 100 more a frame: 11 steps.
class SteppedViewerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(orna::test::ensureDisplay()) << "no X display and no Xvfb"; }

    ornapcl::ViewerInput input() {
        // A budget of 40 points, then 100 a step: the 960 or so left take ten steps, which with
        // the budget makes 11. The two closing zeros keep a frame to one step, which the plans
        // expected below depend on.
        return {layers_, descriptions_, 3, 1000, {0, 0, 0}, {10, 6, 4}, ornapcl::DrawSettings{40, 0, 100, 0.0, 0.0}};
    }
    // Passes until the shown layer is whole; false if it never gets there.
    static bool passUntilWhole(ornapcl::LayerViewer& viewer) {
        // The limit of 100 passes is far above the 11 steps needed. A viewer that goes on refining
        // without getting anywhere fails the test instead of hanging it.
        for (int i = 0; i < 100 && viewer.refining(); ++i) viewer.pass(0);
        return viewer.drawing().actor->refinement().whole();
    }

    // A viewer three passes into its first layer, its frames logged; false if a pass ended it.
    bool startPartway() {
        // Three passes leave the layer well short of its 11 steps. The log is attached before the
        // first of them, so the frames the passes draw are in it.
        viewer_ = std::make_unique<ornapcl::LayerViewer>(input());
        log_.watch(*viewer_);
        for (int i = 0; i < 3; ++i)
            if (!viewer_->pass(0)) return false;
        return true;
    }

    // The three grids differ in colour but not in coordinates, so they share one point set unless
    // a test replaces a layer.
    std::vector<Cloud::Ptr> layers_{gridOf(200, 0, 0), gridOf(0, 200, 0), gridOf(0, 0, 200)};
    std::vector<std::string> descriptions_{"XYZ", "RGB", "THERMAL"};
    PlanLog log_;  // watches viewer_'s window: made before it, so gone after it
    std::unique_ptr<ornapcl::LayerViewer> viewer_;
};

TEST_F(SteppedViewerTest, TheBudgetComesFirstThenAStepAFrameUntilTheLayerIsWhole) {
    ornapcl::LayerViewer viewer(input());
    PlanLog log;
    log.watch(viewer);
    const ornapcl::LayerActor& actor = *viewer.drawing().actor;
    EXPECT_EQ(actor.pointSets(), 1u);
    EXPECT_EQ(actor.refinement().steps(), 11u);
    EXPECT_TRUE(viewer.refining()) << "nothing drawn yet";
    ASSERT_TRUE(passUntilWhole(viewer));
    // One clearing frame and then steps 1 to 10, each added by a frame of its own.
    std::vector<ornapcl::FramePlan> expected{kAfresh};
    for (std::size_t step = 1; step < 11; ++step) expected.push_back(adding(step));
    const std::vector<ornapcl::FramePlan> plans = log.sinceRestart();
    EXPECT_EQ(std::count_if(log.plans.begin(), log.plans.end(), [](const ornapcl::FramePlan& p) { return p.clear; }), 1)
        << "nothing seen changed after the first frame";
    // At least as many, not exactly: the window may present further frames once the layer is
    // whole. Those must keep the picture with all 11 steps in place and add none, which is the
    // plan {false, 11, 0} in the loop below.
    ASSERT_GE(plans.size(), expected.size());
    for (std::size_t f = 0; f < plans.size(); ++f)
        EXPECT_TRUE(plans[f] == (f < expected.size() ? expected[f] : ornapcl::FramePlan{false, 11, 0}))
            << "frame " << f << " of " << plans.size() << ": clear " << plans[f].clear << " first " << plans[f].first
            << " count " << plans[f].count;
    // The size of the subset is not exact, hence the margin. Anywhere from 25 to 55 points the
    // rest still takes ten steps of 100, so the count of 11 holds.
    EXPECT_NEAR(static_cast<double>(actor.shownOrder()->budgetPoints), 40.0, 15.0) << "about the budget";

    // Still and whole: a pass draws nothing more.
    const std::size_t frames = log.plans.size();
    // A pass with nothing left to refine must still report the window as open, but without
    // rendering: the log may not grow.
    ASSERT_TRUE(viewer.pass(0));
    EXPECT_EQ(log.plans.size(), frames);
}

TEST_F(SteppedViewerTest, AKeyPressedDuringTheStepsIsServedAtTheNextPass) {
    ASSERT_TRUE(startPartway());
    ornapcl::LayerViewer& viewer = *viewer_;
    const PlanLog& log = log_;
    const ornapcl::LayerActor& actor = *viewer.drawing().actor;
    const std::size_t drawn = actor.refinement().stepsDrawn();
    // Guards the premise of the test. With nothing drawn, or with the layer already whole, the key
    // would not interrupt anything and the checks below would prove little.
    ASSERT_GT(drawn, 0u);
    ASSERT_LT(drawn, 11u) << "the first layer is still being drawn";
    key(viewer, "z", true);
    ASSERT_TRUE(viewer.pass(0));
    EXPECT_EQ(ornapcl::capaActual, 1);
    EXPECT_EQ(actor.shown(), 1u);
    // The switch throws away the progress of the first layer: the count goes back to 1 and does
    // not carry on from the steps already drawn.
    EXPECT_EQ(actor.refinement().stepsDrawn(), 1u) << "the new layer's budget is on screen, its steps to come";
    EXPECT_TRUE(viewer.drawing().pass->lastPlan() == kAfresh);
    EXPECT_EQ(shownCloud(*viewer.window()).colours.front(), (Rgb{0, 200, 0}));
    // The index of the frame that made the switch, the last one logged. Counting from it includes
    // its own clear, so exactly one means that no later frame started over.
    const std::size_t switched = log.plans.size() - 1;
    ASSERT_TRUE(passUntilWhole(viewer));
    EXPECT_EQ(actor.shown(), 1u);
    EXPECT_EQ(std::count_if(log.plans.begin() + static_cast<long>(switched), log.plans.end(),
                            [](const ornapcl::FramePlan& p) { return p.clear; }),
              1)
        << "the new layer drawn over from its budget once, then step by step";
}

// A press of "z" that reaches the window through the X server, as a user's
// does, while the first layer is still being drawn: the next pass takes it
// from the connection and shows the next layer, before any further step of
// the first.
TEST_F(SteppedViewerTest, AKeyFromTheServerDuringTheStepsIsServedByTheNextPass) {
    ASSERT_TRUE(startPartway());
    ornapcl::LayerViewer& viewer = *viewer_;
    const PlanLog& log = log_;
    const ornapcl::LayerActor& actor = *viewer.drawing().actor;
    ASSERT_TRUE(viewer.refining());
    const std::size_t drawn = actor.refinement().stepsDrawn();
    // Room for two more steps, because handling the key may itself draw one. The layer must still
    // be unfinished when the switch comes.
    ASSERT_LT(drawn + 2, actor.refinement().steps()) << "steps are left to draw";

    vtkRenderWindow* window = viewer.window()->getRenderWindow();
    auto* display = static_cast<Display*>(window->GetGenericDisplayId());
    // Events already waiting when the key is sent. The press and the release add two, so the wait
    // below, five seconds at most, ends when the count has grown by that much. Starting the pass
    // sooner could miss the key.
    const int queued = XPending(display);
    // VTK hands out the X window id as a pointer value; xdotool wants it as a plain number.
    const auto id = reinterpret_cast<unsigned long>(window->GetGenericWindowId());
    ASSERT_EQ(std::system(("xdotool key --window " + std::to_string(id) + " z").c_str()), 0);
    // The press and the release wait in the window's connection once the server has passed them on.
    for (int i = 0; i < 500 && XPending(display) < queued + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // Taken just before the pass, so that the frames it draws can be counted: at most one from the
    // key handling and one for the new layer.
    const std::size_t frames = log.plans.size();
    ASSERT_TRUE(viewer.pass(0));
    EXPECT_EQ(ornapcl::capaActual, 1) << "the key was served by the first pass after it";
    EXPECT_EQ(actor.shown(), 1u);
    // PCL's style redraws as it takes a key (a step of the first layer), then the new layer is drawn.
    ASSERT_LE(log.plans.size(), frames + 2) << "no other step of the first layer came before the switch";
    EXPECT_TRUE(log.plans.back() == kAfresh);
    EXPECT_EQ(shownCloud(*viewer.window()).colours.front(), (Rgb{0, 200, 0}));
    ASSERT_TRUE(passUntilWhole(viewer));
    EXPECT_EQ(ornapcl::capaActual, 1) << "the release asks for nothing";
}

TEST_F(SteppedViewerTest, WhileTheCameraMovesFramesDrawTheBudgetThenTheStepsResume) {
    ornapcl::LayerViewer viewer(input());
    PlanLog log;
    log.watch(viewer);
    ASSERT_TRUE(passUntilWhole(viewer));
    auto* style = vtkInteractorStyle::SafeDownCast(viewer.window()->getInteractorStyle());
    ASSERT_NE(style, nullptr);
    // Puts the style into its rotating state, as a mouse drag would, without any mouse event. The
    // viewer must notice this state, stop refining and hold the frames to the budget.
    style->StartRotate();
    EXPECT_FALSE(viewer.refining()) << "no steps while the camera moves";
    // Each turn of two degrees makes the picture on screen out of date, so each frame has to clear
    // it and begin again with the budget.
    for (int i = 0; i < 3; ++i) {
        viewer.window()->getRendererCollection()->GetFirstRenderer()->GetActiveCamera()->Azimuth(2.0);
        viewer.window()->getRenderWindow()->Render();  // as the style renders each motion
        EXPECT_TRUE(log.plans.back() == kAfresh) << "moving frame " << i;
    }
    viewer.window()->getRenderWindow()->Render();  // the interactor's timer, the camera where it was
    // The camera is unchanged, so the budget already drawn is still right. The plan counts that
    // one step as present and adds none, because the style is still rotating.
    EXPECT_TRUE(log.plans.back() == (ornapcl::FramePlan{false, 1, 0})) << "the budget stays, nothing is added";
    style->EndRotate();  // renders once, still
    EXPECT_TRUE(log.plans.back() == adding(1));
    ASSERT_TRUE(passUntilWhole(viewer));
}

TEST_F(SteppedViewerTest, ALayerOfOtherCoordinatesHasPointsOfItsOwn) {
    // The 600 points are the same as the first 600 of the other layers, yet the set may not be
    // shared: its length differs. Layers 0 and 2 still share theirs, which makes two sets for
    // three layers.
    layers_[1] = gridOf(0, 200, 0, 600);  // cut off
    ornapcl::LayerViewer viewer(input());
    const ornapcl::LayerActor& actor = *viewer.drawing().actor;
    EXPECT_EQ(actor.pointSets(), 2u);
    EXPECT_EQ(actor.pointSetOf(0), actor.pointSetOf(2));
    key(viewer, "z", true);
    viewer.serveRequest();
    const Shown shown = shownCloud(*viewer.window());
    // Points and colours must change together. With the 1000 shared points kept, the 600 colours
    // of this layer would not cover them.
    EXPECT_EQ(shown.xyz.size(), 600u * 3);
    EXPECT_EQ(shown.colours.size(), 600u);
    ASSERT_TRUE(passUntilWhole(viewer));
    key(viewer, "z", true);
    viewer.serveRequest();
    // The next layer goes back to the shared set, so switching to a shorter layer has not cut it.
    EXPECT_EQ(shownCloud(*viewer.window()).xyz.size(), 1000u * 3);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro of its own, while Clang answers through
// __has_feature.
#    define ORNA_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer)
// Nested and not joined to the #elif with &&: a compiler without __has_feature could not parse the
// call even where defined() had just given false.
#        define ORNA_TEST_LEAK_CHECK 1
#    endif
#endif

#if defined(ORNA_TEST_LEAK_CHECK)
// The GL driver keeps what it allocates for an off-screen window until the
// process ends, and is unloaded first: not ours to report.
struct GlDriverLeaksIgnored {
    // From here until the matching enable, what this thread allocates is left out of the leak
    // report. Anything else allocated while an OffScreen exists is therefore not checked either.
    GlDriverLeaksIgnored() { __lsan_disable(); }
    ~GlDriverLeaksIgnored() { __lsan_enable(); }
    // A copy would call enable a second time without a disable of its own, and the two calls must
    // stay in pairs.
    GlDriverLeaksIgnored(const GlDriverLeaksIgnored&) = delete;
    GlDriverLeaksIgnored& operator=(const GlDriverLeaksIgnored&) = delete;
};
#else
// Empty, so that OffScreen can keep its member unchanged in a build without the leak check.
struct GlDriverLeaksIgnored {};
#endif

// Pictures drawn off screen from one camera, as the tool's snapshots are.
class OffScreen {
public:
    // The false asks PCL for no interactor: nothing here handles events, and frames are drawn when
    // the test renders them.
    OffScreen() : viewer_("test", false) {
        ornapcl::setUpPictureWindow(viewer_, 300, 200, 0.2);
        // A text over the points: drawn afresh in each frame, never over itself.
        viewer_.addText("over the points", 90, 100, 16, 1, 1, 1, "label");
    }
    pcl::visualization::PCLVisualizer& viewer() { return viewer_; }
    // Looks at the grid from above its front edge.
    void aim() {
        vtkRenderer* renderer = viewer_.getRendererCollection()->GetFirstRenderer();
        vtkCamera* camera = renderer->GetActiveCamera();
        // About the middle of the grid, which spans 0 to 9.75 in x, 0 to 6 in y and 0 to almost 4
        // in z. The camera stands outside it, before the front edge and above the highest point.
        camera->SetFocalPoint(5, 3, 2);
        camera->SetPosition(5, -9, 14);
        camera->SetViewUp(0, 0, 1);
        // The clipping planes still belong to the earlier camera position. Without this, points
        // could fall outside them and be missing from the picture.
        renderer->ResetCameraClippingRange();
    }
    // What the window shows now, without drawing it again.
    std::vector<unsigned char> picture() {
        vtkNew<vtkWindowToImageFilter> grab;
        grab->SetInput(viewer_.getRenderWindow());
        grab->SetInputBufferTypeToRGB();
        grab->ReadFrontBufferOff();
        // By default the filter renders again before it reads. That would replace the frame under
        // test, built up from several steps, by another one.
        grab->ShouldRerenderOff();
        grab->Update();
        const auto* bytes = static_cast<const unsigned char*>(grab->GetOutput()->GetScalarPointer());
        // Three bytes a pixel, copied before the filter and its image go away. The size must agree
        // with the window size given in the constructor, or the read would run past the image or
        // stop short.
        return std::vector<unsigned char>(bytes, bytes + 300 * 200 * 3);
    }

private:
    GlDriverLeaksIgnored driver_;  // first, so that it covers the window's whole life
    pcl::visualization::PCLVisualizer viewer_;
};

TEST(SteppedPicture, StepsByStepsIsThePictureOneFrameDrawsAsPclDrawsTheCloud) {
    ASSERT_TRUE(orna::test::ensureDisplay()) << "no X display and no Xvfb";
    Cloud::Ptr layer = gridOf(250, 120, 30);
    (*layer)[17].x = std::numeric_limits<float>::quiet_NaN();  // left out by every drawing
    layer->is_dense = false;  // PCL's own drawing keeps its colours in step with its points only then
    // Every third point gets another green. With a single colour, points and colours out of step
    // with each other, for instance after the point left out above, would not show in the picture.
    for (std::size_t i = 0; i < layer->size(); i += 3) (*layer)[i].g = 20;

    // Draws the same layer in a fresh window with the given settings, so that no picture can
    // inherit pixels from another. It returns the finished picture with the number of steps, to
    // show that the settings really split the drawing differently.
    const auto drawn = [&](const ornapcl::DrawSettings& settings) {
        OffScreen screen;
        const ornapcl::LayerDrawing drawing = ornapcl::addLayerDrawing(screen.viewer(), "cloud", {layer}, settings);
        screen.viewer().setPointCloudRenderingProperties(pcl::visualization::PCL_VISUALIZER_POINT_SIZE, 3, "cloud");
        screen.aim();
        // The layer must be chosen before renderWhole, which renders until the steps of the shown
        // layer are complete.
        drawing.actor->show(0);
        ornapcl::renderWhole(*screen.viewer().getRenderWindow(), drawing);
        EXPECT_TRUE(drawing.actor->refinement().whole());
        return std::make_pair(screen.picture(), drawing.actor->refinement().steps());
    };
    // One point has no valid x, so 999 are drawn: about 40 in the budget, then some 959 in ten
    // steps of 100, 11 in all.
    const auto [inSteps, steps] = drawn({40, 0, 100, 0.0, 0.0});
    const auto [inRounds, roundSteps] = drawn({300, 0, 100});  // a frame draws what its time allows
    // The values exceed the 999 points, so one step holds the whole layer. This is the picture the
    // stepped ones are compared with.
    const auto [atOnce, one] = drawn({5000, 5000, 5000});
    const auto [inFileOrder, fileSteps] = drawn({0, 0, 300, 0.0, 0.0});  // as the tool's pictures are drawn
    ASSERT_EQ(steps, 11u);
    ASSERT_EQ(roundSteps, 10u) << "three rounds of the subset, seven steps of the rest";
    ASSERT_EQ(one, 1u);
    ASSERT_EQ(fileSteps, 4u) << "no subset, then 300, 300, 300 and 99 points";

    OffScreen pcl;  // the cloud as PCL itself draws it
    // The reference goes through PCL's own cloud and colour handler, with the same point size,
    // camera and text, so that a difference can come only from the way the points are drawn.
    pcl::visualization::PointCloudColorHandlerRGBField<pcl::PointXYZRGB> colours(layer);
    pcl.viewer().addPointCloud<pcl::PointXYZRGB>(layer, colours, "cloud");
    pcl.viewer().setPointCloudRenderingProperties(pcl::visualization::PCL_VISUALIZER_POINT_SIZE, 3, "cloud");
    pcl.aim();
    pcl.viewer().getRenderWindow()->Render();
    const std::vector<unsigned char> byPcl = pcl.picture();

    long lit = 0;
    // Walks the picture a pixel at a time and looks at the red byte. The points keep 250 in red
    // whichever green they have, so both colours are counted.
    for (std::size_t i = 0; i < byPcl.size(); i += 3) lit += byPcl[i] == 250;
    // Without this, blank pictures would be equal too and the comparisons below would pass with
    // nothing drawn.
    ASSERT_GT(lit, 2000) << "the points cover the picture";
    EXPECT_TRUE(atOnce == byPcl) << "one frame of the shared points draws what PCL draws";
    EXPECT_TRUE(inSteps == atOnce) << "eleven steps add up to the one frame, text included";
    EXPECT_TRUE(inFileOrder == atOnce);
    EXPECT_TRUE(inRounds == atOnce);
}

}  // namespace

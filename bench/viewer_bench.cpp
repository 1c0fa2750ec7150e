// orna_bench_viewer: the layer viewer and the snapshot drawing on 4-layer
// capture sets of N points each, from a real window on the X display (Xvfb
// with software GL in the figures of bench/README.md), against the earlier
// viewer and snapshot drawing of baseline_viewer.h, measured in the same run.
//
//   orna_bench_viewer [--sizes=1M,5M,20M] [--reps=1] [--dir=PATH] [--keep] [--no-snapshot]
//
// Every figure comes from a child process of its own, which reads the set
// first: its peak memory is that of one viewer over one set.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkWindowToImageFilter.h>

#include "ORNA_TOOL_PCL.h"
#include "baseline_viewer.h"
#include "bench_harness.h"
#include "cloud/wrapper_access.h"
#include "viewer/layer_drawing.h"
#include "viewer/layer_viewer.h"
#include "viewer/viewer_keys.h"
#include "viewer/viewer_state.h"

// Last: Xlib defines macros (None, Status) that clash with C++ names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;
using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The index of a name is the layer's number throughout: writeSet picks the colour row by it, and
// child() opens the first name and then checks layer 3, the last of the four.
const char* const kLayerNames[] = {"site.ply", "site.RGB.ply", "site.THERMAL.ply", "site.REFLECTANCE.ply"};

// A terrain of N points on a grid, with a wall across it, in binary PLY: the
// same coordinates in every layer, colours of each layer's own.
void writeSet(const std::string& dir, std::uint64_t n) {
    // The smallest square grid that holds n points, filled row by row, so the last row may be
    // short. For n = 5,000,000 the side is 2237: rows 0 to 2234 are full and row 2235 holds the
    // remaining 305 points. With n = 0 the side is 0, but the loop that divides by it does not
    // run.
    const auto side = static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int layer = 0; layer < 4; ++layer) {
        std::FILE* f = std::fopen((dir + "/" + kLayerNames[layer]).c_str(), "wb");
        if (!f) std::exit(1);
        // The properties must match the bytes appended below, in order and size: three floats and
        // three uchars, 15 bytes a point with no padding. The floats go out as the host holds
        // them, so the header is true only on a little-endian machine.
        const std::string head = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(n) +
                                 "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\n"
                                 "property uchar green\nproperty uchar blue\nend_header\n";
        std::fwrite(head.data(), 1, head.size(), f);
        // Seeded afresh for each layer, with one draw for each point, so the four files get the
        // same jitter and therefore the same coordinates. A generator shared across the layers
        // would give each one a different terrain.
        std::mt19937 noise(11);
        std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
        std::vector<char> block;
        for (std::uint64_t i = 0; i < n; ++i) {
            // Column and row as fractions from 0 up to, but not including, 1. On a side of 1000,
            // point 2500 is column 500 of row 2, so u = 0.5 and v = 0.002, which puts it at x = 0
            // and y = -199.2.
            const float u = static_cast<float>(i % side) / static_cast<float>(side);
            const float v = static_cast<float>(i / side) / static_cast<float>(side);
            float xyz[3] = {400.0f * u - 200.0f, 400.0f * v - 200.0f,
                            12.0f * std::sin(9.0f * u) * std::cos(7.0f * v) + jitter(noise)};
            // One point in seven keeps its x but moves to the plane y = 40, with a height that
            // follows its row. The jitter has already been drawn for it, so the points after it
            // are not affected.
            if (i % 7 == 0) xyz[1] = 40.0f, xyz[2] = 30.0f * v;  // a wall
            const unsigned char grey = static_cast<unsigned char>(255.0f * u);
            // Built after the wall is placed, because the third row takes its red from the final
            // height. Only the row of the current layer is written.
            const unsigned char rgb[4][3] = {{128, 128, 128},
                                             {grey, static_cast<unsigned char>(255.0f * v), 90},
                                             {static_cast<unsigned char>(xyz[2] * 6 + 100), 40, grey},
                                             {grey, grey, grey}};
            const char* p = reinterpret_cast<const char*>(xyz);
            block.insert(block.end(), p, p + sizeof xyz);
            block.insert(block.end(), rgb[layer], rgb[layer] + 3);
            // Points are gathered into blocks of just over 4 MiB, so memory stays bounded however
            // large n is. At 15 bytes a point the limit is first passed at point 279,621, with
            // 4,194,315 bytes; clear() keeps the capacity for the next block.
            if (block.size() > (1u << 22)) {
                std::fwrite(block.data(), 1, block.size(), f);
                block.clear();
            }
        }
        // The tail that never reached the block limit; a small set is written entirely here.
        std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
}

// The frames the window presents: when each ended and which layer was on view.
struct Frames {
    // Times are in seconds since origin. A frame is recorded only once it has ended, so the list
    // never holds one that is still being drawn.
    struct Frame {
        double start = 0, end = 0;
        int layer = 0;
        double points = -1;  // drawn by the frame, where the viewer tells
        bool moved = false;  // the camera is not where the frame before showed it
    };
    // The -1 stands for a viewer that does not tell. runViewer replaces this function for
    // LayerViewer only.
    std::function<double()> pointsDrawn = [] { return -1.0; };
    // Borrowed from the renderer by watch(). While it is null, onEnd records frames as not moved.
    vtkCamera* camera = nullptr;
    double lastPosition[3] = {0, 0, 0}, lastFocus[3] = {0, 0, 0};
    // runViewer sets this to the moment the read was over, so frame times and now() count from
    // there and leave the read out.
    Clock::time_point origin = Clock::now();
    std::vector<Frame> list;
    double started = 0;
    double keyed = 0;  // when the window's interactor last dispatched a key press

    double now() const { return std::chrono::duration<double>(Clock::now() - origin).count(); }
    // Static, because VTK calls back through a plain function pointer. The third argument is the
    // client data that watch() registered, which is this Frames object.
    static void onStart(vtkObject*, unsigned long, void* self, void*) {
        auto* frames = static_cast<Frames*>(self);
        frames->started = frames->now();
    }
    static void onEnd(vtkObject*, unsigned long, void* self, void*) {
        auto* frames = static_cast<Frames*>(self);
        bool moved = false;
        if (frames->camera) {
            double position[3], focus[3];
            frames->camera->GetPosition(position);
            frames->camera->GetFocalPoint(focus);
            // An exact comparison is right here: a redraw of a still view leaves the camera's
            // numbers untouched, so any difference means that it was moved. Only position and
            // focal point are compared; a change of the view-up vector alone does not count.
            moved = !std::equal(position, position + 3, frames->lastPosition) ||
                    !std::equal(focus, focus + 3, frames->lastFocus);
            std::copy(position, position + 3, frames->lastPosition);
            std::copy(focus, focus + 3, frames->lastFocus);
        }
        // The layer and the point count are read as the frame ends, before control returns to the
        // viewer's loop, so they belong to the frame just drawn.
        frames->list.push_back({frames->started, frames->now(), ornapcl::capaActual, frames->pointsDrawn(), moved});
    }
    static void onKey(vtkObject*, unsigned long, void* self, void*) {
        auto* frames = static_cast<Frames*>(self);
        frames->keyed = frames->now();
    }
    // The window must already have its renderer and its interactor. The observers keep a bare
    // pointer to this object, so it has to outlive the window's last render; runViewer sees to
    // that by declaring frames before the viewer, which is then destroyed first.
    void watch(vtkRenderWindow* window) {
        camera = window->GetRenderers()->GetFirstRenderer()->GetActiveCamera();
        vtkNew<vtkCallbackCommand> key;
        key->SetCallback(&Frames::onKey);
        key->SetClientData(this);
        // Priority 1 runs ahead of observers at VTK's default of 0, so the key is timed before
        // their handling of it can add to the figure.
        window->GetInteractor()->AddObserver(vtkCommand::KeyPressEvent, key, 1.0f);
        for (auto [event, callback] :
             {std::pair{vtkCommand::StartEvent, &Frames::onStart}, std::pair{vtkCommand::EndEvent, &Frames::onEnd}}) {
            // The observer list takes its own reference to the command, so it lives on after this
            // vtkNew goes out of scope.
            vtkNew<vtkCallbackCommand> command;
            command->SetCallback(callback);
            command->SetClientData(this);
            window->AddObserver(event, command);
        }
    }
};

// Input from another X connection, as a user's keys and mouse reach the window.
class Input {
public:
    // A null name makes Xlib take the display from the DISPLAY variable. The connection is owned
    // here and closed by the destructor; the window belongs to the viewer and is only addressed.
    explicit Input(unsigned long window) : display_(XOpenDisplay(nullptr)), window_(window) {}
    ~Input() {
        if (display_) XCloseDisplay(display_);
    }
    // The press and the release are sent straight to the window, so it does not need the keyboard
    // focus. One event structure serves for both, with only its type changed.
    void key(KeySym symbol) {
        XKeyEvent event{};
        event.display = display_;
        event.window = window_;
        event.root = DefaultRootWindow(display_);
        event.same_screen = True;
        event.keycode = XKeysymToKeycode(display_, symbol);
        event.type = KeyPress;
        XSendEvent(display_, window_, False, KeyPressMask, reinterpret_cast<XEvent*>(&event));
        event.type = KeyRelease;
        XSendEvent(display_, window_, False, KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
        // Xlib buffers requests. Without the flush the key could stay in this process while the
        // caller's clock is already running.
        XFlush(display_);
    }
    void moveTo(int x, int y) {
        // The pointer itself is moved, to coordinates relative to the window, and the X server
        // then reports the motion as it would for a real mouse. No motion event is made up here.
        XWarpPointer(display_, 0, window_, 0, 0, 0, 0, x, y);
        XFlush(display_);
    }
    void button(bool press, int x, int y) {
        XButtonEvent event{};
        event.type = press ? ButtonPress : ButtonRelease;
        event.display = display_;
        event.window = window_;
        event.root = DefaultRootWindow(display_);
        event.same_screen = True;
        event.x = x;
        event.y = y;
        event.button = Button1;
        // X gives the button state as it was just before the event: nothing held at the press,
        // button 1 held at the release.
        event.state = press ? 0 : Button1Mask;
        XSendEvent(display_, window_, False, press ? ButtonPressMask : ButtonReleaseMask,
                   reinterpret_cast<XEvent*>(&event));
        XFlush(display_);
    }

private:
    Display* display_;
    unsigned long window_;
};

// One line of a name and a value, the form runChild reads back with fscanf. A name must have no
// spaces and at most 63 characters, or the parent loses its place in the output.
void print(const char* name, double value) { std::fprintf(orna::bench::table(), "%s %.6f\n", name, value); }

Cloud::ConstPtr layerOf(const TORVEN_PCL::PointCloudWrapper& set, int i) { return set.layerCloud(i); }

// The viewer child: first frame, the whole layer, key switches, a drag.
ornapcl::DrawSettings drawSettings;  // --budget, --step: the new viewer's, for trying other figures

// Viewer needs a constructor from ViewerInput, window() and pass(); drawing() is asked of
// LayerViewer alone. The viewer is driven by calling pass() from this thread, and the frame
// callbacks run inside those calls, so frames needs no lock. The phases build on one another: each
// starts from the layer, the camera and the peak memory that the one before left behind. A figure
// that does not apply is printed as -1.
template <class Viewer>
void runViewer(const TORVEN_PCL::PointCloudWrapper& set, double layersMiB, bool stepped) {
    using Access = ornapcl::WrapperAccess;
    const Clock::time_point read = Clock::now();
    Frames frames;
    frames.origin = read;
    const ornapcl::ViewerInput input{Access::nubes(set),   Access::descripcion(set), Access::ncolores(set),
                                     Access::npoints(set), Access::puntoMin(set),    Access::puntoMax(set),
                                     drawSettings};
    Viewer viewer(input);
    // The set in view, as 'r' puts it: the window opens with the camera at the
    // origin, where most of the points fall outside the picture.
    viewer.window()->resetCamera();
    print("built_s", since(read));
    // statusKb gives KiB, hence the division. Taking off layersMiB leaves what the viewer has
    // added to the process that holds the layers.
    print("rss_built_mib", static_cast<double>(orna::bench::statusKb("VmRSS:")) / 1024.0 - layersMiB);
    vtkRenderWindow* window = viewer.window()->getRenderWindow();
    frames.watch(window);
    // Resolved at compile time, so a viewer type without drawing() still compiles. The lambda
    // refers to the local viewer and is called from onEnd.
    if constexpr (std::is_same_v<Viewer, ornapcl::LayerViewer>)
        frames.pointsDrawn = [&] {
            return static_cast<double>(viewer.drawing().actor->pointsIn(viewer.drawing().pass->lastPlan()));
        };
    // Tells whether the layer on view is drawn completely. For the baseline it is true at once, so
    // pumpUntil(whole, ...) returns without a single pass and its first_whole_s is practically the
    // end of its first frame.
    const auto whole = [&] {
        if constexpr (std::is_same_v<Viewer, ornapcl::LayerViewer>) return viewer.drawing().actor->refinement().whole();
        return true;
    };
    // Runs the viewer's loop until done() holds, limit seconds have passed or pass() returns
    // false; it does not tell the caller which. The limit is looked at only between passes, so one
    // long render can overrun it. With a done() that is always false, it is a wait during which
    // the window stays alive.
    const auto pumpUntil = [&](const std::function<bool()>& done, double limit) {
        const Clock::time_point start = Clock::now();
        while (!done() && since(start) < limit && viewer.pass()) {}
    };
    pumpUntil([&] { return !frames.list.empty(); }, 120);
    // The first figure counts from the end of the read and so includes building the viewer; the
    // second is the rendering of that frame alone.
    print("first_frame_s", frames.list.empty() ? -1 : frames.list.front().end);
    print("first_frame_render_s", frames.list.empty() ? -1 : frames.list.front().end - frames.list.front().start);
    print("rss_first_mib", static_cast<double>(orna::bench::statusKb("VmRSS:")) / 1024.0 - layersMiB);
    // VmHWM is the highest resident size since the process began and does not fall, so each hwm
    // figure covers everything up to its line, the read included.
    print("hwm_first_mib", static_cast<double>(orna::bench::statusKb("VmHWM:")) / 1024.0 - layersMiB);
    pumpUntil(whole, 300);
    print("first_whole_s", frames.now());
    print("rss_whole_mib", static_cast<double>(orna::bench::statusKb("VmRSS:")) / 1024.0 - layersMiB);
    print("hwm_whole_mib", static_cast<double>(orna::bench::statusKb("VmHWM:")) / 1024.0 - layersMiB);

    // On X11 the generic window id is the window's number carried in a pointer, so the cast only
    // recovers the number.
    Input input2(reinterpret_cast<unsigned long>(window->GetGenericWindowId()));
    // A fixed seed, so both viewers and each repetition get the same series of waits.
    std::mt19937 phase(5);
    std::vector<double> keys, keysRefining, dispatch;
    for (int k = 0; k < 4; ++k) {
        // Three keys on a still, whole view at a random moment of the loop; a fourth while the new layer is drawn in
        // steps.
        const bool duringSteps = k == 3;
        // A pause of 0.3 to 0.5 s, with the loop running, so that the key does not land at the
        // same point of the loop each time.
        if (!duringSteps) pumpUntil([] { return false; }, 0.3 + std::uniform_real_distribution<double>(0, 0.2)(phase));
        // Worked out before the key is sent, because handling the key changes capaActual.
        const int target = ornapcl::nextLayer(ornapcl::capaActual, 4);
        const double sent = frames.now();
        input2.key(XK_z);
        pumpUntil(
            [&] {
                // The frame must show the new layer and must have begun after the key was sent, so
                // an earlier picture of that layer cannot end the wait.
                return !frames.list.empty() && frames.list.back().layer == target && frames.list.back().start >= sent;
            },
            60);
        (duringSteps ? keysRefining : keys).push_back(frames.list.back().end - sent);
        // The part of the wait that passes before the interactor sees the key. What remains of the
        // key's time is the handling and the drawing.
        dispatch.push_back(frames.keyed - sent);
        // Skipped after the third key on purpose: the fourth must arrive while the third key's
        // layer is still being drawn in steps. Waiting here for k = 2 as well would turn
        // key_during_steps_s into another key on a still view.
        if (k < 2) pumpUntil(whole, 300);
    }
    std::sort(keys.begin(), keys.end());
    print("rss_keys_mib", static_cast<double>(orna::bench::statusKb("VmRSS:")) / 1024.0 - layersMiB);
    print("hwm_keys_mib", static_cast<double>(orna::bench::statusKb("VmHWM:")) / 1024.0 - layersMiB);
    // Three still-view keys were collected, so index 1 is the true median and back() the slowest.
    // The fourth key is kept apart and does not enter these figures.
    print("key_median_s", keys[keys.size() / 2]);
    print("key_max_s", keys.back());
    print("key_during_steps_s", stepped ? keysRefining.front() : -1);
    std::sort(dispatch.begin(), dispatch.end());
    print("key_dispatch_median_s", dispatch[dispatch.size() / 2]);
    pumpUntil(whole, 300);

    // A drag of 3 s across the window, 100 pointer motions a second. Of the
    // frames during it, those that show the camera somewhere new count (the
    // interactor's timer also redraws what is there).
    int size[2] = {window->GetSize()[0], window->GetSize()[1]};
    const int y = size[1] / 2;
    int x = size[0] / 4;
    // The pointer is put where the button will go down, and the loop gets 0.2 s to deal with that
    // motion before the drag is timed.
    input2.moveTo(x, y);
    pumpUntil([] { return false; }, 0.2);
    // Written by the hand thread and read by the loop on this one, hence atomic.
    std::atomic<bool> dragging{true};
    const double pressed = frames.now();
    // The hand runs on a thread of its own so that a slow render cannot hold back the motions:
    // they keep coming every 10 ms or so, as from a user. It opens its own X connection instead of
    // sharing input2 between threads.
    std::thread hand([&] {
        Input mouse(reinterpret_cast<unsigned long>(window->GetGenericWindowId()));
        mouse.button(true, x, y);
        for (int i = 0; i < 300; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Out and back in steps of 2 pixels: i = 0 to 149 goes from x to x + 298, i = 150 is
            // at x + 300, and i = 299 ends at x + 2. The 300 added in the second half joins the
            // two without a jump.
            mouse.moveTo(x + (i % 150) * 2 * (i < 150 ? 1 : -1) + (i < 150 ? 0 : 300), y);
        }
        mouse.button(false, x, y);
        dragging = false;
    });
    pumpUntil([&] { return !dragging; }, 60);
    // The join comes before x, y and dragging go out of scope, since the thread uses them by
    // reference.
    hand.join();
    const double released = frames.now();
    std::vector<double> gaps, renders, points;
    double last = pressed;
    // Gaps run from the end of one moving frame to the end of the next, the first one from the
    // press. A redraw with a still camera does not break a gap, so a viewer gains nothing by
    // repeating an old picture.
    for (const auto& f : frames.list)
        if (f.end > pressed && f.end <= released && f.moved) {
            gaps.push_back(f.end - last);
            renders.push_back(f.end - f.start);
            points.push_back(f.points);
            last = f.end;
        }
    // The stretch from the last moving frame to the release counts too, so gaps is never empty.
    // With a press at 10.0, moving frames ending at 10.4 and 10.9 and a release at 13.0, the gaps
    // are 0.4, 0.5 and 2.1 s: median 0.5, worst 2.1. With no moving frame, the one gap is the
    // whole drag.
    gaps.push_back(released - last);
    std::sort(gaps.begin(), gaps.end());
    std::sort(renders.begin(), renders.end());
    print("drag_frames", static_cast<double>(renders.size()));
    print("drag_gap_median_s", gaps[gaps.size() / 2]);
    print("drag_gap_max_s", gaps.back());
    print("drag_render_median_s", renders.empty() ? -1 : renders[renders.size() / 2]);
    std::sort(points.begin(), points.end());
    print("drag_points_median", points.empty() ? -1 : points[points.size() / 2]);
    // Timed from the release to the whole layer. For the baseline, whole() is already true, so its
    // figure is close to zero.
    const double settled = frames.now();
    pumpUntil(whole, 300);
    print("whole_after_drag_s", frames.now() - settled);
    print("layers_mib", layersMiB);
    print("peak_above_layers_mib", static_cast<double>(orna::bench::statusKb("VmHWM:")) / 1024.0 - layersMiB);
}

// The snapshot child: four 640x480 tiles of 3-pixel points, off screen, from one camera.
void runSnapshot(const TORVEN_PCL::PointCloudWrapper& set, double layersMiB, bool shared, const std::string& dump) {
    // The clock covers the making of the window and its setup as well as the four tiles.
    const Clock::time_point start = Clock::now();
    pcl::visualization::PCLVisualizer viewer("orna bench", false);
    ornapcl::setUpPictureWindow(viewer, 640, 480, 0.0);
    vtkRenderWindow* window = viewer.getRenderWindow();
    vtkRenderer* renderer = viewer.getRendererCollection()->GetFirstRenderer();
    std::vector<Cloud::ConstPtr> layers;
    for (int i = 0; i < 4; ++i) layers.push_back(layerOf(set, i));
    ornapcl::LayerDrawing drawing;
    // The shared way adds the four layers once, as one drawing, and show() switches between them;
    // the other way hands each layer to the baseline in turn. The point size of 3 must be the same
    // on both sides, or the comparison of pixels means nothing.
    if (shared) {
        drawing = ornapcl::addLayerDrawing(viewer, "layer", layers, ornapcl::kPictureSteps);
        viewer.setPointCloudRenderingProperties(pcl::visualization::PCL_VISUALIZER_POINT_SIZE, 3, "layer");
    }
    // The tiles are grabbed whether or not they are dumped, so the timing includes the grab either
    // way; only the writing depends on the dump.
    std::FILE* out = dump.empty() ? nullptr : std::fopen(dump.c_str(), "wb");
    for (int i = 0; i < 4; ++i) {
        // Placed anew for each tile, so both ways draw from the same viewpoint whatever the tile
        // before did to the camera. Setting a camera by hand does not adjust its near and far
        // planes, hence the reset of the clipping range.
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(0, 0, 0);
        camera->SetPosition(0, -450, 350);
        camera->SetViewUp(0, 0, 1);
        renderer->ResetCameraClippingRange();
        if (shared) {
            drawing.actor->show(static_cast<std::size_t>(i));
            ornapcl::renderWhole(*window, drawing);
        } else {
            benchviewer::drawBaselineTile(viewer, layers[static_cast<std::size_t>(i)], 3);
        }
        vtkNew<vtkWindowToImageFilter> grab;
        grab->SetInput(window);
        grab->SetInputBufferTypeToRGB();
        grab->ReadFrontBufferOff();
        grab->Update();
        // Three bytes a pixel, 921,600 a tile, appended in layer order with no header. The size is
        // fixed here, so it must agree with the one given to setUpPictureWindow.
        if (out) std::fwrite(grab->GetOutput()->GetScalarPointer(), 1, 640 * 480 * 3, out);
    }
    if (out) std::fclose(out);
    print("snapshot_s", since(start));
    print("layers_mib", layersMiB);
    print("peak_above_layers_mib", static_cast<double>(orna::bench::statusKb("VmHWM:")) / 1024.0 - layersMiB);
}

// Runs one kind of measurement in this process and leaves its figures on the table stream for
// runChild. A name that matches no kind prints nothing and still ends with status 0.
int child(const std::string& what, const std::string& dir, const std::string& dump) {
    if (what.rfind("write=", 0) == 0) {  // the set alone, for running children by hand
        // For example, --child=write=5M with --child-dir=PATH writes a set of 5,000,000 points a
        // layer into PATH and ends there.
        writeSet(dir, orna::bench::parseSizes(what.substr(6)).at(0));
        return 0;
    }
    // Done before the set is opened, so that text printed by the library cannot mix with the
    // figures: runChild stops reading at the first thing that is not a name and a number.
    orna::bench::silenceStdout();
    const long before = orna::bench::statusKb("VmRSS:");
    TORVEN_PCL::OpenOptions options;
    options.convertPtx = false;
    const TORVEN_PCL::PointCloudWrapper set = TORVEN_PCL::PointCloudWrapper::open((dir + "/site.ply").c_str(), options);
    if (set.layerPoints(3) <= 0) return 1;
    // The two uses of before cancel out, which leaves the whole resident size after the read. With
    // 51,200 KiB before and 563,200 after, it is 500 + 50 = 550 MiB.
    const double layersMiB = static_cast<double>(orna::bench::statusKb("VmRSS:") - before) / 1024.0 +
                             static_cast<double>(before) / 1024.0;  // the process with its layers
    if (what == "viewer-new") runViewer<ornapcl::LayerViewer>(set, layersMiB, true);
    if (what == "viewer-old") runViewer<benchviewer::BaselineViewer>(set, layersMiB, false);
    if (what == "snapshot-new") runSnapshot(set, layersMiB, true, dump);
    if (what == "snapshot-old") runSnapshot(set, layersMiB, false, dump);
    // _Exit does not flush stdio, so figures still in the buffer would be lost without this.
    std::fflush(orna::bench::table());
    // The window and its GL driver need not be taken down to be measured.
    std::_Exit(0);
}

// Starts this program again as a child through the shell, waits for it and gathers its figures by
// name. If the pipe cannot be opened or the child prints nothing, the map is empty and main shows
// -1 for the missing figures.
std::map<std::string, double> runChild(const std::string& self, const std::string& what, const std::string& dir,
                                       const std::string& dump = "") {
    std::map<std::string, double> figures;
    // The drawing settings live in a global of each process, so they have to be passed on
    // explicitly for --budget and --step to reach the viewer being measured.
    const std::string command = orna::bench::shellQuoted(self) + " --budget=" + std::to_string(drawSettings.budget) +
                                " --step=" + std::to_string(drawSettings.stepPoints) + " --child=" + what +
                                " --child-dir=" + orna::bench::shellQuoted(dir) +
                                (dump.empty() ? "" : " --dump=" + orna::bench::shellQuoted(dump));
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return figures;
    // One more than the 63 characters the format allows, for the terminating null.
    char name[64];
    double value = 0;
    while (std::fscanf(pipe, "%63s %lf", name, &value) == 2) figures[name] = value;
    ::pclose(pipe);
    return figures;
}

// The median of each figure over the repetitions.
std::map<std::string, double> medians(const std::vector<std::map<std::string, double>>& runs) {
    // Grouped by name, so a figure missing from some runs takes its median over the runs that have
    // it. No runs at all give an empty map, as for the snapshots under --no-snapshot.
    std::map<std::string, std::vector<double>> all;
    for (const auto& run : runs)
        for (const auto& [name, value] : run) all[name].push_back(value);
    std::map<std::string, double> out;
    for (const auto& [name, values] : all) out[name] = orna::bench::median(values);
    return out;
}

// Compares two dumps pixel by pixel; a pixel counts once however many of its channels differ. The
// result is -1 if either file cannot be opened, and the count stops at the end of the shorter one.
long differingPixels(const std::string& a, const std::string& b) {
    std::FILE* fa = std::fopen(a.c_str(), "rb");
    std::FILE* fb = std::fopen(b.c_str(), "rb");
    long differ = -1;
    if (fa && fb) {
        differ = 0;
        unsigned char pa[3], pb[3];
        while (std::fread(pa, 1, 3, fa) == 3 && std::fread(pb, 1, 3, fb) == 3) differ += std::memcmp(pa, pb, 3) != 0;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return differ;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::uint64_t> sizes = orna::bench::parseSizes("1M,5M,20M");
    // The number after --reps= goes through atoi, which gives 0 for text that is not a number; the
    // max then makes it one repetition.
    int reps = 1;
    bool keep = false, snapshots = true;
    std::string base = std::filesystem::temp_directory_path().string(), what, childDir, dump;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--sizes=", 0) == 0) sizes = orna::bench::parseSizes(arg.substr(8));
        else if (arg.rfind("--reps=", 0) == 0) reps = std::max(1, std::atoi(arg.c_str() + 7));
        else if (arg.rfind("--dir=", 0) == 0) base = arg.substr(6);
        else if (arg == "--keep") keep = true;
        else if (arg == "--no-snapshot") snapshots = false;
        else if (arg.rfind("--child=", 0) == 0) what = arg.substr(8);
        else if (arg.rfind("--child-dir=", 0) == 0) childDir = arg.substr(12);
        else if (arg.rfind("--dump=", 0) == 0) dump = arg.substr(7);
        else if (arg.rfind("--budget=", 0) == 0) drawSettings.budget = orna::bench::parseSizes(arg.substr(9)).at(0);
        else if (arg.rfind("--step=", 0) == 0) drawSettings.stepPoints = orna::bench::parseSizes(arg.substr(7)).at(0);
        else {
            std::fprintf(stderr,
                         "usage: orna_bench_viewer [--sizes=1M,5M,20M] [--reps=1] [--dir=PATH] [--keep] "
                         "[--no-snapshot]\n");
            return 2;
        }
    }
    // Ahead of the display check, so that a child that only writes a set runs without an X
    // display.
    if (!what.empty()) return child(what, childDir, dump);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr,
                     "orna_bench_viewer needs an X display: xvfb-run -a -s '-screen 0 1280x1024x24' env "
                     "LIBGL_ALWAYS_SOFTWARE=1 %s\n",
                     argv[0]);
        return 2;
    }
    std::FILE* out = orna::bench::table();
    const char* gl = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    std::fprintf(out, "viewer on 4-layer sets, %u hardware threads, LIBGL_ALWAYS_SOFTWARE=%s, %d repetition(s)\n",
                 std::thread::hardware_concurrency(), gl ? gl : "(unset)", reps);
    bool allMet = true;
    for (const std::uint64_t n : sizes) {
        // mkdtemp replaces the six X's in place, so it needs a writable array. Each size gets its
        // own directory, removed before the next is made unless --keep is given: a set of 20M
        // points takes about 1.2 GB.
        char pattern[4096];
        std::snprintf(pattern, sizeof pattern, "%s/orna-bench-viewer-XXXXXX", base.c_str());
        if (!::mkdtemp(pattern)) return 1;
        const std::string dir = pattern;
        writeSet(dir, n);
        std::vector<std::map<std::string, double>> runs[4];
        // The order fixes the meaning of runs[0] to runs[3] below, and the last two must stay the
        // snapshots. The names also serve as the child's job and as the dump's file name.
        const char* const kinds[4] = {"viewer-old", "viewer-new", "snapshot-old", "snapshot-new"};
        // The kinds take turns within each repetition, so a slow drift of the machine touches old
        // and new alike. Only the first repetition's snapshots are dumped, which is enough for the
        // one comparison of pixels.
        for (int r = 0; r < reps; ++r)
            for (int k = 0; k < (snapshots ? 4 : 2); ++k)
                runs[k].push_back(runChild(argv[0], kinds[k], dir, r == 0 && k >= 2 ? dir + "/" + kinds[k] : ""));
        const auto oldV = medians(runs[0]), newV = medians(runs[1]), oldS = medians(runs[2]), newS = medians(runs[3]);
        const auto get = [](const std::map<std::string, double>& m, const char* k) {
            const auto it = m.find(k);
            return it == m.end() ? -1.0 : it->second;
        };
        std::fprintf(out, "\n%llu points a layer (layers and process after the read: %.0f MiB)\n",
                     static_cast<unsigned long long>(n), get(newV, "layers_mib"));
        std::fprintf(out, "%-34s %12s %12s %10s\n", "figure", "baseline", "new", "new/base");
        // The ratio is new over baseline, so below 1 is better for times and memory but worse for
        // the count of frames in the drag. A baseline that is zero or missing gives 0.00 instead
        // of a division by it.
        const auto row = [&](const char* label, const std::map<std::string, double>& o,
                             const std::map<std::string, double>& w, const char* key, double scale) {
            const double a = get(o, key) * scale, b = get(w, key) * scale;
            std::fprintf(out, "%-34s %12.3f %12.3f %10.2f\n", label, a, b, a > 0 ? b / a : 0.0);
        };
        row("first frame after the read, s", oldV, newV, "first_frame_s", 1);
        row("whole layer on screen, s", oldV, newV, "first_whole_s", 1);
        row("key to new layer, median, s", oldV, newV, "key_median_s", 1);
        row("key to new layer, worst, s", oldV, newV, "key_max_s", 1);
        std::fprintf(out, "%-34s %12s %12.3f\n", "key during the steps, s", "-", get(newV, "key_during_steps_s"));
        row("key to its dispatch, median, s", oldV, newV, "key_dispatch_median_s", 1);
        row("frames in a 3 s drag", oldV, newV, "drag_frames", 1);
        row("moving frame interval, median, ms", oldV, newV, "drag_gap_median_s", 1000);
        row("moving frame interval, worst, ms", oldV, newV, "drag_gap_max_s", 1000);
        row("moving frame render, median, ms", oldV, newV, "drag_render_median_s", 1000);
        std::fprintf(out, "%-34s %12s %12.0f\n", "points of a moving frame, median", "-",
                     get(newV, "drag_points_median"));
        row("whole again after the drag, s", oldV, newV, "whole_after_drag_s", 1);
        row("viewer peak above the layers, MiB", oldV, newV, "peak_above_layers_mib", 1);
        if (snapshots) {
            row("snapshot of 4 tiles, s", oldS, newS, "snapshot_s", 1);
            row("snapshot peak above layers, MiB", oldS, newS, "peak_above_layers_mib", 1);
            // Out of 1,228,800 pixels in the four tiles. The count is shown for information and no
            // target depends on it.
            std::fprintf(out, "%-34s %12ld of %d\n", "snapshot pixels that differ",
                         differingPixels(dir + "/snapshot-old", dir + "/snapshot-new"), 4 * 640 * 480);
        }
        // Prints the verdict and folds it into allMet, which decides the exit status; one miss at
        // any size is enough.
        const auto target = [&](const char* what2, bool met) {
            std::fprintf(out, "target: %s: %s\n", what2, met ? "met" : "MISSED");
            allMet = allMet && met;
        };
        // The fixed limits apply from 20M points up and the comparison with the baseline up to 1M.
        // A size in between, such as the default 5M, is measured but not judged.
        if (n >= 20000000) {
            target("first frame <= 2 s", get(newV, "first_frame_s") <= 2.0);
            target("key to new layer <= 0.5 s, during the steps too",
                   get(newV, "key_max_s") <= 0.5 && get(newV, "key_during_steps_s") <= 0.5);
            target("moving frames <= 150 ms", get(newV, "drag_gap_median_s") <= 0.150);
            // 1.5 GB in decimal bytes, turned into MiB to match the figure: about 1430.5.
            target("peak <= layers + 1.5 GB", get(newV, "peak_above_layers_mib") <= 1.5e9 / 1048576.0);
            if (snapshots)
                target("snapshot <= 0.6 x baseline", get(newS, "snapshot_s") <= 0.6 * get(oldS, "snapshot_s"));
        }
        if (n <= 1000000) {
            // The comparison allows no margin, so with a single repetition ordinary noise between
            // two close times can decide it.
            bool noSlower = true;
            // Every time both viewers share ("whole again after the drag" is the new viewer's alone: the
            // baseline draws every point in each frame).
            for (const char* key :
                 {"first_frame_s", "first_whole_s", "key_median_s", "key_max_s", "drag_gap_median_s", "drag_gap_max_s"})
                noSlower = noSlower && get(newV, key) <= get(oldV, key);
            if (snapshots) noSlower = noSlower && get(newS, "snapshot_s") <= get(oldS, "snapshot_s");
            target("no slower than the baseline in any time both measure", noSlower);
        }
        // Shows the finished size at once, since the next one can take long.
        std::fflush(out);
        if (!keep) std::filesystem::remove_all(dir);
    }
    return allMet ? 0 : 1;
}

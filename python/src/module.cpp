// orna._orna: the library's loads, conversions and colour ramp for the Python
// package around it. Paths arrive as bytes (os.fsencode); each call releases
// the GIL while the library works and returns the messages it would have printed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "ORNA_TOOL_PCL.h"
#include "cloud/file_checks.h"
#include "exit_codes.h"
#include "layer.h"
#include "loading/capture_names.h"
#include "message_collector.h"

namespace py = pybind11;

namespace orna::python {
namespace {

using TORVEN_PCL::PointCloudWrapper;

// C strings end at the first NUL: a path holding one would reach another file.
void requireNoNul(const std::string& path) {
    if (path.find('\0') != std::string::npos) throw py::value_error("embedded null byte in a path");
}

py::list toPython(const std::vector<MessageChunk>& chunks) {
    py::list list;
    for (const MessageChunk& chunk : chunks) list.append(py::make_tuple(chunk.stream, py::bytes(chunk.text)));
    return list;
}

py::list layersOf(const std::shared_ptr<LoadedSet>& set) {
    py::list layers;
    const int count = set->wrapper.layerCount();
    for (int i = 0; i < count; ++i) layers.append(std::make_shared<Layer>(set, i));
    return layers;
}

TORVEN_PCL::ConversionPolicy conversionNamed(const std::string& name) {
    if (name == "when_needed") return TORVEN_PCL::ConversionPolicy::whenNeeded;
    if (name == "always") return TORVEN_PCL::ConversionPolicy::always;
    if (name == "never") return TORVEN_PCL::ConversionPolicy::never;
    throw py::value_error("convert must be 'when_needed', 'always' or 'never', not '" + name + "'");
}

TORVEN_PCL::NoReturnPolicy noReturnsNamed(const std::optional<std::string>& name) {
    if (!name) return TORVEN_PCL::NoReturnPolicy::dropWhenRegistered;
    if (*name == "keep") return TORVEN_PCL::NoReturnPolicy::keep;
    if (*name == "drop") return TORVEN_PCL::NoReturnPolicy::drop;
    throw py::value_error("missing must be None (dropped when registered), 'keep' or 'drop', not '" + *name + "'");
}

// (layers, (rgb, thermal, reflectance, other) kind-query answers, messages, error).
// shift_mode: 0 none, 1 automatic (the default, as open's), 2 the given (x, y, z).
// error: why the opening went wrong (OpenReport), "" when it did not.
py::tuple openSet(const std::string& path, const std::string& conversion, int threads, int shiftMode, double x,
                  double y, double z) {
    requireNoNul(path);
    if (threads < 0) throw py::value_error("threads must be positive, or 0 for the library's choice");
    if (shiftMode < 0 || shiftMode > 2) throw py::value_error("shift_mode must be 0, 1 or 2");
    TORVEN_PCL::OpenOptions options;
    options.conversion = conversionNamed(conversion);
    options.threads = threads;
    options.shift = {static_cast<TORVEN_PCL::ShiftMode>(shiftMode), x, y, z};
    auto set = std::make_shared<LoadedSet>();
    std::vector<MessageChunk> messages;
    TORVEN_PCL::OpenReport report;
    int queries[4] = {-1, -1, -1, -1};
    {
        const py::gil_scoped_release released;
        MessageCollector collector(options);
        PointCloudWrapper& w = set->wrapper;
        w = PointCloudWrapper::open(ornapcl::withDirectory(path).c_str(), options, report);
        using TORVEN_PCL::LayerKind;
        const LayerKind kinds[4] = {LayerKind::rgb, LayerKind::thermal, LayerKind::reflectance, LayerKind::other};
        for (int k = 0; k < 4; ++k) queries[k] = w.layerOfKind(kinds[k]);
        messages = collector.take();
    }
    return py::make_tuple(layersOf(set), py::make_tuple(queries[0], queries[1], queries[2], queries[3]),
                          toPython(messages), py::bytes(report.error));
}

// None when the file at `path` passes the clients' check of its kind ("ply" a
// layer file, "base" a capture set's base file, "ptx" a scan), else
// (problem, errno, reason): cloud/file_checks.h.
py::object checkFile(const std::string& path, const std::string& kind) {
    requireNoNul(path);
    using Check = ornapcl::FileVerdict (*)(const char*);
    const Check check = kind == "ply"    ? &ornapcl::checkPlyFile
                        : kind == "base" ? &ornapcl::checkBaseFile
                        : kind == "ptx"  ? &ornapcl::checkPtxFile
                                         : nullptr;
    if (!check) throw py::value_error("kind must be 'ply', 'base' or 'ptx', not '" + kind + "'");
    ornapcl::FileVerdict verdict;
    {
        const py::gil_scoped_release released;
        verdict = check(path.c_str());
    }
    if (verdict.ok()) return py::none();
    return py::make_tuple(ornapcl::fileProblemName(verdict.problem), verdict.error, verdict.reason);
}

// (layer, points read, messages)
py::tuple readLayer(const std::string& path, bool multiLayer) {
    requireNoNul(path);
    auto set = std::make_shared<LoadedSet>();
    std::vector<MessageChunk> messages;
    int points = 0;
    {
        const py::gil_scoped_release released;
        MessageCollector collector;
        points = set->wrapper.leerFicheroPLY_PCL(path.c_str(), multiLayer);
        messages = collector.take();
    }
    return py::make_tuple(std::make_shared<Layer>(set, 0), points, toPython(messages));
}

// The conversion on a thread of its own while this one, the caller's, looks
// for signals every few milliseconds: Python runs its handlers (Ctrl-C's
// KeyboardInterrupt) only on the main thread, and only between calls. When a
// handler raises, the conversion is cancelled, and the exception is raised
// once it has stopped, with the earlier output left as it was.
struct Conversion {
    TORVEN_PCL::ConvertResult result;
    std::vector<MessageChunk> messages;
};

Conversion convertLookingForSignals(const std::string& path, TORVEN_PCL::ConvertOptions options) {
    constexpr auto kSignalLook = std::chrono::milliseconds(20);
    std::atomic<bool> cancel{false};
    options.cancel = &cancel;
    Conversion conversion;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    const auto run = [&] {
        try {
            MessageCollector collector;
            conversion.result = PointCloudWrapper::convertScan(path.c_str(), options);
            conversion.messages = collector.take();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    };
    std::optional<py::error_already_set> interrupted;
    {
        const py::gil_scoped_release released;
        std::thread worker;
        try {
            worker = std::thread(run);
        } catch (const std::system_error&) {
            run();  // no thread to be had: converted here, signals seen afterwards
        }
        std::unique_lock<std::mutex> lock(mutex);
        while (!done) {
            if (ended.wait_for(lock, kSignalLook, [&] { return done; }) || interrupted) continue;
            lock.unlock();
            {
                const py::gil_scoped_acquire held;
                if (PyErr_CheckSignals() != 0) interrupted.emplace();
            }
            if (interrupted) cancel.store(true);
            lock.lock();
        }
        lock.unlock();
        if (worker.joinable()) worker.join();
    }
    if (failure) std::rethrow_exception(failure);
    if (interrupted) throw std::move(*interrupted);
    return conversion;
}

// (ok, scans, declared points, written points, error, messages, scans in the file, points dropped)
py::tuple convert(const std::string& path, bool intensityColour, bool allScans, bool registered,
                  const std::optional<std::string>& output, const std::optional<std::string>& missing, int threads) {
    requireNoNul(path);
    if (output) requireNoNul(*output);
    if (threads < 0) throw py::value_error("threads must be positive, or 0 for the library's choice");
    TORVEN_PCL::ConvertOptions options;
    options.threads = threads;
    options.intensityColour = intensityColour;
    options.allScans = allScans;
    options.registered = registered;
    options.noReturns = noReturnsNamed(missing);
    options.output = output ? output->c_str() : nullptr;
    const Conversion conversion = convertLookingForSignals(path, options);
    const TORVEN_PCL::ConvertResult& result = conversion.result;
    return py::make_tuple(result.ok, result.scans, result.declaredPoints, result.writtenPoints, py::bytes(result.error),
                          toPython(conversion.messages), result.scansInFile, result.droppedPoints);
}

// The colour ramp over every value: shape S in, S + (3,) uint8 out.
py::array_t<std::uint8_t> ramp(const py::array_t<float, py::array::c_style | py::array::forcecast>& values) {
    std::vector<py::ssize_t> shape(values.shape(), values.shape() + values.ndim());
    shape.push_back(3);
    py::array_t<std::uint8_t> colours(shape);
    const float* in = values.data();
    std::uint8_t* out = colours.mutable_data();
    const auto count = static_cast<std::size_t>(values.size());
    {
        const py::gil_scoped_release released;
        for (std::size_t i = 0; i < count; ++i) {
            int red = 0, green = 0, blue = 0;
            PointCloudWrapper::escalaColor(in[i], red, green, blue);
            out[3 * i] = static_cast<std::uint8_t>(red);
            out[3 * i + 1] = static_cast<std::uint8_t>(green);
            out[3 * i + 2] = static_cast<std::uint8_t>(blue);
        }
    }
    return colours;
}

}  // namespace
}  // namespace orna::python

PYBIND11_MODULE(_orna, module) {
    using namespace orna::python;
    module.doc() = "The ORNA_TOOL_PCL library's calls behind the orna package; use orna, not this module.";
    bindLayer(module);
    module.def("open_set", &openSet, py::arg("path"), py::arg("conversion"), py::arg("threads"),
               py::arg("shift_mode") = 1, py::arg("x") = 0.0, py::arg("y") = 0.0, py::arg("z") = 0.0);
    module.def("read_layer", &readLayer, py::arg("path"), py::arg("multi_layer"));
    module.def("convert", &convert, py::arg("path"), py::arg("intensity_colour"), py::arg("all_scans"),
               py::arg("registered"), py::arg("output"), py::arg("missing") = py::none(), py::arg("threads") = 0);
    module.def("ramp", &ramp, py::arg("values"));
    module.def("check_file", &checkFile, py::arg("path"), py::arg("kind"));
    // The orna tool's exit statuses, from their one home.
    py::dict exits;
    exits["success"] = static_cast<int>(orna::tool::kSuccess);
    exits["file_error"] = static_cast<int>(orna::tool::kFileError);
    exits["usage_error"] = static_cast<int>(orna::tool::kUsageError);
    exits["no_display"] = static_cast<int>(orna::tool::kNoDisplay);
    module.attr("tool_exit") = exits;
}

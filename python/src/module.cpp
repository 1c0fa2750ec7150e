// orna._orna: the library's loads, conversions and colour ramp for the Python
// package around it. Paths arrive as bytes (os.fsencode); each call releases
// the GIL while the library works and returns the messages it would have printed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "ORNA_TOOL_PCL.h"
#include "layer.h"
#include "loading/capture_names.h"
#include "message_collector.h"

namespace py = pybind11;

namespace orna_python {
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
    const auto count = static_cast<int>(set->wrapper.nmodos());
    for (int i = 0; i < count; ++i) layers.append(std::make_shared<Layer>(set, i));
    return layers;
}

// The library refuses a base path with no directory before its name: such a
// path is taken in '.', by the library's own naming rule, as the tool takes it.
std::string withDirectory(const std::string& path) {
    return ornapcl::analyseBasePath(path).error == ornapcl::BasePathError::noDirectory ? "./" + path : path;
}

// (layers, (rgb, thermal, reflectance, other) kind-query answers, messages).
// shift_mode: 0 none, 1 automatic (the default, as open's), 2 the given (x, y, z).
py::tuple openSet(const std::string& path, bool convertPtx, int threads, int shiftMode, double x, double y, double z) {
    requireNoNul(path);
    if (threads < 0) throw py::value_error("threads must be positive, or 0 for the library's choice");
    if (shiftMode < 0 || shiftMode > 2) throw py::value_error("shift_mode must be 0, 1 or 2");
    TORVEN_PCL::OpenOptions options;
    options.convertPtx = convertPtx;
    options.threads = threads;
    options.shift = {static_cast<TORVEN_PCL::ShiftMode>(shiftMode), x, y, z};
    auto set = std::make_shared<LoadedSet>();
    std::vector<MessageChunk> messages;
    int queries[4] = {-1, -1, -1, -1};
    {
        const py::gil_scoped_release released;
        MessageCollector collector;
        PointCloudWrapper& w = set->wrapper;
        w = PointCloudWrapper::open(withDirectory(path).c_str(), options);
        // The queries print too (hayReflectance lists the descriptions): their messages are the call's.
        queries[0] = w.hayRGB();
        queries[1] = w.hayThermal();
        queries[2] = w.hayReflectance();
        queries[3] = w.hayAcoustic();
        messages = collector.take();
    }
    return py::make_tuple(layersOf(set), py::make_tuple(queries[0], queries[1], queries[2], queries[3]),
                          toPython(messages));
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

// (ok, scans, declared points, written points, error, messages)
py::tuple convert(const std::string& path, bool intensityColour, bool allScans, bool registered,
                  const std::optional<std::string>& output) {
    requireNoNul(path);
    if (output) requireNoNul(*output);
    TORVEN_PCL::ConvertOptions options;
    options.intensityColour = intensityColour;
    options.allScans = allScans;
    options.registered = registered;
    options.output = output ? output->c_str() : nullptr;
    TORVEN_PCL::ConvertResult result;
    std::vector<MessageChunk> messages;
    {
        const py::gil_scoped_release released;
        MessageCollector collector;
        result = PointCloudWrapper::convertScan(path.c_str(), options);
        messages = collector.take();
    }
    return py::make_tuple(result.ok, result.scans, result.declaredPoints, result.writtenPoints, py::bytes(result.error),
                          toPython(messages));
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
}  // namespace orna_python

PYBIND11_MODULE(_orna, module) {
    using namespace orna_python;
    module.doc() = "The ORNA_TOOL_PCL library's calls behind the orna package; use orna, not this module.";
    bindLayer(module);
    module.def("open_set", &openSet, py::arg("path"), py::arg("convert_ptx"), py::arg("threads"),
               py::arg("shift_mode") = 1, py::arg("x") = 0.0, py::arg("y") = 0.0, py::arg("z") = 0.0);
    module.def("read_layer", &readLayer, py::arg("path"), py::arg("multi_layer"));
    module.def("convert", &convert, py::arg("path"), py::arg("intensity_colour"), py::arg("all_scans"),
               py::arg("registered"), py::arg("output"));
    module.def("ramp", &ramp, py::arg("values"));
}

/*
 * Exposes one layer of a loaded set to Python through pybind11, its points readable as NumPy
 * arrays laid over the cloud's own memory. The Layer constructor gathers a layer's values from the
 * wrapper once and holds on to the set and the cloud. xyzView and rgbView work out byte offsets
 * inside a point and pass them to view, which makes the Python layer object the base of the array,
 * so the memory outlives every other reference to the layer. shiftArray and worldCoordinates
 * return independent arrays instead, and bindLayer ties it all to the Python class.
 */
#include "layer.h"

#include <cstddef>
#include <stdexcept>

#include <pybind11/numpy.h>

namespace py = pybind11;

namespace orna::python {
namespace {

using TORVEN_PCL::LayerFormat;
using TORVEN_PCL::LayerKind;

const char* kindName(LayerKind kind, bool hasFile) {
    // A layer read on its own has a file but no description: not a marker, just no kind.
    if (kind == LayerKind::marker && hasFile) return nullptr;
    return TORVEN_PCL::PointCloudWrapper::kindName(kind);
}

const char* formatName(LayerFormat format) { return TORVEN_PCL::PointCloudWrapper::formatName(format); }

// Where a point's fields sit, taken from the type rather than assumed.
struct PointLayout {
    py::ssize_t x, y, z, red, green, blue;
};

// Measures each offset in bytes as the distance from the start of one local point to the field, so
// a change in PCL's padding or colour order is picked up when this is compiled.
PointLayout pointLayout() {
    const pcl::PointXYZRGB p;
    const auto at = [&p](const void* field) {
        return static_cast<py::ssize_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(&p));
    };
    return {at(&p.x), at(&p.y), at(&p.z), at(&p.r), at(&p.g), at(&p.b)};
}

// A read-only (N, 3) view of the layer's points from byte `first` of each,
// `step` bytes between the three components; its base is the layer object.
py::object view(const py::object& layerObject, const py::dtype& type, py::ssize_t first, py::ssize_t step) {
    const Layer& layer = layerObject.cast<const Layer&>();
    const auto& cloud = layer.cloud().points;
    // An empty vector may give any pointer from data(), so emptiness is tested here and carried on
    // as null.
    const char* points = cloud.empty() ? nullptr : reinterpret_cast<const char*>(cloud.data());
    const auto count = static_cast<py::ssize_t>(layer.points());
    // The row stride is the whole point, padding and other fields included, so row i starts at
    // first + i * record.
    const py::ssize_t record = sizeof(pcl::PointXYZRGB);
    // No points, no memory to share: NumPy makes an empty array of its own.
    py::array array(type, {count, py::ssize_t{3}}, {record, step}, points ? points + first : nullptr,
                    points ? py::handle(layerObject) : py::handle());
    // pybind11 marks an array over a foreign base as writable. The cloud is shared with the set
    // and with every other view of it, so writing has to be switched off here.
    array.attr("setflags")(py::arg("write") = false);
    return std::move(array);
}

py::object optionalText(const std::optional<std::string>& text) { return text ? fileText(*text) : py::none(); }

py::array_t<double> shiftArray(const Layer& layer) {
    py::array_t<double> shift(3);
    for (py::ssize_t a = 0; a < 3; ++a) shift.mutable_at(a) = layer.shift()[static_cast<std::size_t>(a)];
    return shift;
}

// x, y, z plus the shift, in double: the coordinates of the layer's files.
py::array_t<double> worldCoordinates(const Layer& layer) {
    // A file coordinate of 512345.678 with a shift of 512000 is stored as about 345.678, and the
    // sum in double gives the original back to well under a millimetre. A float holding 512345.678
    // directly would step by 1/32.
    const auto& points = layer.cloud().points;
    py::array_t<double> world({static_cast<py::ssize_t>(points.size()), py::ssize_t{3}});
    double* out = world.mutable_data();
    const std::array<double, 3> shift = layer.shift();
    {
        // The loop touches only plain memory, so other Python threads may run meanwhile. The array
        // is allocated and its pointer taken before this, and the lock is held again before the
        // array is returned; no Python call may be added inside this block.
        const py::gil_scoped_release released;
        for (const pcl::PointXYZRGB& p : points) {
            *out++ = static_cast<double>(p.x) + shift[0];
            *out++ = static_cast<double>(p.y) + shift[1];
            *out++ = static_cast<double>(p.z) + shift[2];
        }
    }
    return world;
}

}  // namespace

py::object fileText(const std::string& text) {
    PyObject* decoded = PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    // A null result means Python has already set an exception; this carries it through the C++
    // frames.
    if (!decoded) throw py::error_already_set();
    // The decoder returns a new reference, so it is taken over without another increment;
    // borrowing it would leak the string.
    return py::reinterpret_steal<py::object>(decoded);
}

Layer::Layer(std::shared_ptr<const LoadedSet> set, int index) : set_(std::move(set)), index_(index) {
    // Read through set_, because the parameter was moved from and is null by now.
    const TORVEN_PCL::PointCloudWrapper& w = set_->wrapper;
    cloud_ = w.layerCloud(index);
    // A bad index gives a null cloud, so this one test covers every query below, which can then
    // ignore its own bad-index result.
    if (!cloud_) throw py::index_error("no layer " + std::to_string(index));
    if (const char* text = w.layerDescription(index)) description_ = text;
    if (const char* path = w.layerFile(index)) file_ = path;
    // Needs file_ to be set already: having a file is what tells a layer read on its own from a
    // marker layer.
    kind_ = kindName(w.layerKind(index), file_.has_value());
    format_ = formatName(w.layerFormat(index));
    points_ = w.layerPoints(index);
    pointsRead_ = w.layerPointsRead(index);
    declaredPoints_ = w.layerDeclaredPoints(index);
    for (const TORVEN_PCL::LayerProperty& property : w.layerProperties(index))
        properties_.emplace_back(property.name, property.type);
    w.layerShift(index, shift_.data());
}

std::uintptr_t Layer::address() const {
    return cloud_->points.empty() ? 0 : reinterpret_cast<std::uintptr_t>(cloud_->points.data());
}

py::object xyzView(const py::object& layer) {
    static const PointLayout layout = pointLayout();
    // view takes a single step for all three components, so x, y and z must lie exactly one float
    // apart, as at offsets 0, 4 and 8. pybind11 raises the logic_error as a RuntimeError.
    if (layout.y - layout.x != sizeof(float) || layout.z - layout.y != sizeof(float))
        throw std::logic_error("x, y and z are not consecutive floats in pcl::PointXYZRGB");
    return view(layer, py::dtype::of<float>(), layout.x, sizeof(float));
}

py::object rgbView(const py::object& layer) {
    static const PointLayout layout = pointLayout();
    // Red, green, blue at one step apart: -1 in PCL's colour word (blue first in memory).
    const py::ssize_t step = layout.green - layout.red;
    if (layout.blue - layout.green != step)
        throw std::logic_error("the colour bytes of pcl::PointXYZRGB are not evenly spaced");
    return view(layer, py::dtype::of<std::uint8_t>(), layout.red, step);
}

// xyz and rgb are bound to functions taking the Python object rather than a Layer reference, since
// view needs that object as the array's base. Each access builds a new array object over the same
// memory.
void bindLayer(py::module_& module) {
    py::class_<Layer, std::shared_ptr<Layer>>(module, "Layer", R"doc(
One layer of a capture set: the same points in one colour version.

``xyz`` and ``rgb`` are read-only NumPy views on the library's own memory
(no copy); each keeps the layer, and so its set, alive while it exists.
)doc")
        .def_property_readonly("index", &Layer::index, "Position in the set: 0 is the base layer.")
        .def_property_readonly(
            "description", [](const Layer& layer) { return optionalText(layer.description()); },
            "'XYZ' for the base layer, a companion's tag ('RGB', 'THERMAL', ...), "
            "None for a marker layer or a layer read on its own.")
        .def_property_readonly("kind", &Layer::kind,
                               "'geometry', 'rgb', 'thermal', 'reflectance', 'other', 'custom' or 'marker'; "
                               "None for a layer read on its own.")
        .def_property_readonly("format", &Layer::format,
                               "The file's format line: 'ascii', 'binary_little_endian' or 'binary_big_endian'; "
                               "None without one.")
        .def_property_readonly(
            "file", [](const Layer& layer) { return optionalText(layer.file()); },
            "The path read; None for a marker layer.")
        .def_property_readonly("points", &Layer::points, "Number of points.")
        .def_property_readonly("points_read", &Layer::pointsRead,
                               "Vertex records read from the file: fewer than points where a short ASCII file "
                               "left default points in place of its missing lines.")
        .def_property_readonly("declared_points", &Layer::declaredPoints,
                               "The vertex count the file's header declares; 0 without one.")
        .def_property_readonly(
            "properties",
            [](const Layer& layer) {
                py::list pairs;
                // Names and types come from the file's header as raw bytes, so they go through
                // fileText, which does not insist on UTF-8.
                for (const auto& [name, type] : layer.properties())
                    pairs.append(py::make_tuple(fileText(name), fileText(type)));
                return pairs;
            },
            "The vertex properties the header declares, as (name, type) pairs.")
        .def_property_readonly("address", &Layer::address,
                               "Address of the first point in memory (0 for an empty layer): the views start there.")
        .def_property_readonly("xyz", &xyzView, "float32 (N, 3) x, y, z: a read-only view, no copy.")
        .def_property_readonly("shift", &shiftArray,
                               "float64 (3,): what was subtracted from each coordinate of the file before it was "
                               "stored in xyz; zeros without a shift.")
        .def("xyz_world", &worldCoordinates,
             "float64 (N, 3) copy of xyz plus shift: the coordinates as the files hold them, to the millimetre "
             "where xyz alone is too coarse.")
        .def_property_readonly("rgb", &rgbView, "uint8 (N, 3) red, green, blue: a read-only view, no copy.")
        .def("__len__", &Layer::points)
        .def("__repr__", [](const Layer& layer) {
            // repr adds the quotes and escapes control characters and lone surrogates, so an odd
            // description still prints on one line.
            const py::object description =
                layer.description() ? py::repr(fileText(*layer.description())) : py::str("(no description)");
            return py::str("<orna.Layer {} {}: {} points>").format(layer.index(), description, layer.points());
        });
}

}  // namespace orna::python

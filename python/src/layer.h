// One layer of a capture set as Python sees it: its facts, and NumPy views on
// the library's own points that keep the layer's set alive.
#ifndef ORNA_PYTHON_LAYER_H
#define ORNA_PYTHON_LAYER_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "ORNA_TOOL_PCL.h"

namespace orna::python {

// The object a load made, never changed afterwards: every layer and view of
// it holds it, so its clouds stay where the views point.
struct LoadedSet {
    TORVEN_PCL::PointCloudWrapper wrapper;
};

class Layer {
public:
    Layer(std::shared_ptr<const LoadedSet> set, int index);

    int index() const { return index_; }
    const std::optional<std::string>& description() const { return description_; }
    const char* kind() const { return kind_; }  // nullptr: none to tell
    const char* format() const { return format_; }
    const std::optional<std::string>& file() const { return file_; }
    std::int64_t points() const { return points_; }
    std::int64_t pointsRead() const { return pointsRead_; }
    std::int64_t declaredPoints() const { return declaredPoints_; }
    const std::vector<std::pair<std::string, std::string>>& properties() const { return properties_; }
    const std::array<double, 3>& shift() const { return shift_; }
    std::uintptr_t address() const;
    const pcl::PointCloud<pcl::PointXYZRGB>& cloud() const { return *cloud_; }

private:
    std::shared_ptr<const LoadedSet> set_;
    pcl::PointCloud<pcl::PointXYZRGB>::ConstPtr cloud_;
    int index_;
    std::optional<std::string> description_;
    const char* kind_;
    const char* format_;
    std::optional<std::string> file_;
    std::int64_t points_;
    std::int64_t pointsRead_;
    std::int64_t declaredPoints_;
    std::vector<std::pair<std::string, std::string>> properties_;
    std::array<double, 3> shift_{};
};

// float32 (N, 3) and uint8 (N, 3) read-only views whose base is `layer`.
pybind11::object xyzView(const pybind11::object& layer);
pybind11::object rgbView(const pybind11::object& layer);

void bindLayer(pybind11::module_& module);

// Text the library took from files and their names, as Python decodes file
// names: bytes that are not UTF-8 survive as surrogates instead of failing.
pybind11::object fileText(const std::string& text);

}  // namespace orna::python

#endif

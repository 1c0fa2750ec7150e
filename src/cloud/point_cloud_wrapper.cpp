// The layered object: construction, copying, destruction and the point accessors.
#include "ORNA_TOOL_PCL.h"

#include <utility>

namespace TORVEN_PCL {

// esBinario and the box are left as zeros; the reader sets all three for every layer.
PointCloudWrapper::PointCloudWrapper()
    : esBinario(false),
      ficheroAbierto(false),
      puntoMin{0.0f, 0.0f, 0.0f},
      puntoMax{0.0f, 0.0f, 0.0f},
      ncolores(0),
      npoints(0) {}

// Member-wise copy: the layer list copies shared pointers, so clouds are shared,
// never duplicated. If a list copy throws, the half-made members are destroyed
// and the source is untouched.
PointCloudWrapper::PointCloudWrapper(const PointCloudWrapper& other) = default;

// Copy first, then swap: an allocation failure leaves the target as it was, and
// self-assignment is harmless.
PointCloudWrapper& PointCloudWrapper::operator=(const PointCloudWrapper& other) {
    if (this == &other) return *this;
    PointCloudWrapper copy(other);
    nubes.swap(copy.nubes);
    descripcion.swap(copy.descripcion);
    esBinario = copy.esBinario;
    ficheroAbierto = copy.ficheroAbierto;
    puntoMin = copy.puntoMin;
    puntoMax = copy.puntoMax;
    ncolores = copy.ncolores;
    npoints = copy.npoints;
    return *this;
}

PointCloudWrapper::~PointCloudWrapper() {
    // Layers go in index order; a cloud is freed with its last holder.
    for (auto& cloud : nubes) cloud.reset();
}

std::uint64_t PointCloudWrapper::nmodos() { return nubes.size(); }

float PointCloudWrapper::X(int layer, int point) { return nubes[layer]->points[point].x; }
float PointCloudWrapper::Y(int layer, int point) { return nubes[layer]->points[point].y; }
float PointCloudWrapper::Z(int layer, int point) { return nubes[layer]->points[point].z; }
int PointCloudWrapper::R(int layer, int point) { return nubes[layer]->points[point].r; }
int PointCloudWrapper::G(int layer, int point) { return nubes[layer]->points[point].g; }
int PointCloudWrapper::B(int layer, int point) { return nubes[layer]->points[point].b; }

}  // namespace TORVEN_PCL

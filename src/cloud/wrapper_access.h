// The exported class's one friend. Only the façade (cloud/point_cloud_wrapper.cpp)
// changes the fields, through the two entry points below, which it defines; the
// library's other pieces get values and never see the object. Tests, fuzz
// targets and benchmarks read the fields through the read-only view.
#ifndef ORNAPCL_WRAPPER_ACCESS_H
#define ORNAPCL_WRAPPER_ACCESS_H

#include <cstdint>

#include "ORNA_TOOL_PCL.h"

namespace ornapcl {

struct CaptureSetRead;
struct PlyLayerRead;

struct WrapperAccess {
    using W = TORVEN_PCL::PointCloudWrapper;

    // A layer read apart joins the object, with what the reader sets on it.
    static void appendLayer(W& self, PlyLayerRead&& read);
    // A capture set read apart becomes the content of a new object.
    static void adoptCaptureSet(W& self, CaptureSetRead&& set);

    // The read-only view, for checks.
    static const auto& nubes(const W& w) { return w.nubes; }
    static bool esBinario(const W& w) { return w.esBinario; }
    static bool ficheroAbierto(const W& w) { return w.ficheroAbierto; }
    static const W::Punto& puntoMin(const W& w) { return w.puntoMin; }
    static const W::Punto& puntoMax(const W& w) { return w.puntoMax; }
    static const auto& descripcion(const W& w) { return w.descripcion; }
    static std::uint32_t ncolores(const W& w) { return w.ncolores; }
    static std::int32_t npoints(const W& w) { return w.npoints; }
};

}  // namespace ornapcl

#endif

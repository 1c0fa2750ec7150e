// Internal access to the fields of the exported class, for the library's own
// pieces and for the tests (the public header keeps the fields private).
#ifndef ORNAPCL_WRAPPER_ACCESS_H
#define ORNAPCL_WRAPPER_ACCESS_H

#include <string_view>

#include "ORNA_TOOL_PCL.h"

namespace ornapcl {

struct PlyLayerRead;

struct WrapperAccess {
    using W = TORVEN_PCL::PointCloudWrapper;
    static auto& nubes(W& w) { return w.nubes; }
    static bool& esBinario(W& w) { return w.esBinario; }
    static bool& ficheroAbierto(W& w) { return w.ficheroAbierto; }
    static W::Punto& puntoMin(W& w) { return w.puntoMin; }
    static W::Punto& puntoMax(W& w) { return w.puntoMax; }
    static auto& descripcion(W& w) { return w.descripcion; }
    static std::uint32_t& ncolores(W& w) { return w.ncolores; }
    static std::int32_t& npoints(W& w) { return w.npoints; }

    // The layer reader with the path it opens apart from the path its tag
    // rules see: the capture-set opener reaches files by the caller's
    // spelling while the rules run on upper-cased text.
    static int readLayer(W& self, const char* path, std::string_view tagPath, bool multiLayer);
    // Appends a layer read apart, with what the reader sets on the object.
    static void appendLayer(W& self, PlyLayerRead&& read);
    // The path constructor's work, with the opener's options.
    static void openCaptureSet(W& self, const char* path, const TORVEN_PCL::OpenOptions& options);
};

}  // namespace ornapcl

#endif

// ORNA_TOOL_PCL: laser-scanner capture sets as layered point clouds.
//
// One PointCloudWrapper holds one set of 3-D points in several colour
// versions (layers), each read from a PLY file of its own. This is the only
// header a host includes; the class is the only symbol the library exports.
#ifndef ORNA_TOOL_PCL_H
#define ORNA_TOOL_PCL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#if defined(_WIN32)
#  if defined(ORNA_TOOL_PCL_BUILDING)
#    define ORNA_TOOL_PCL_API __declspec(dllexport)
#  else
#    define ORNA_TOOL_PCL_API __declspec(dllimport)
#  endif
#else
#  define ORNA_TOOL_PCL_API __attribute__((visibility("default")))
#endif

namespace ornapcl {
struct WrapperAccess;  // internal: lets the library's own pieces and tests reach the fields
}

namespace TORVEN_PCL {

class ORNA_TOOL_PCL_API PointCloudWrapper {
public:
    struct Punto {
        float x;
        float y;
        float z;
    };

    // Empty object: no layers, no descriptions.
    PointCloudWrapper();
    // Loads the capture set of the base PLY file `path`: the base layer, then
    // every companion file named <base>.<TAG>.ply beside it, after converting
    // the PTX scans found there. Failures leave an empty object (nmodos() 0);
    // progress and errors are reported on standard output.
    explicit PointCloudWrapper(char* path);
    // Copies share the layer clouds; no point is duplicated.
    PointCloudWrapper(const PointCloudWrapper& other);
    PointCloudWrapper& operator=(const PointCloudWrapper& other);
    ~PointCloudWrapper();

    // Number of layers.
    std::uint64_t nmodos();

    // Point `point` of layer `layer`. Indices are taken on trust: no check.
    float X(int layer, int point);
    float Y(int layer, int point);
    float Z(int layer, int point);
    int R(int layer, int point);
    int G(int layer, int point);
    int B(int layer, int point);

    // Appends a copy of `text` as the description of the next layer and counts
    // it in ncolores; appends no layer. Prints each character as it goes.
    void addDescripcionColor(const char* text);
    // Index of the first layer whose description holds "RGB", "THERMAL",
    // "REFLECTANCE" or "OTHER" (exact, case-sensitive), or -1.
    int hayRGB();
    int hayThermal();
    int hayReflectance();
    int hayAcoustic();

    // Appends the marker layer: a copy of layer 0 painted pure red (255, 0, 0),
    // counted in ncolores, without a description.
    void procesar();

    // Reads one PLY file and appends it as one new layer; returns the points read.
    int leerFicheroPLY_PCL(const char* path, bool multiLayer);

    // Four-stop colour ramp: 0 blue, 1/3 green, 2/3 yellow, 1 red, blended
    // linearly; writes components 0..255. Values <= 0 and NaN give blue.
    static void escalaColor(float value, int& red, int& green, int& blue);
    // Converts the PTX scan at `path` into the ASCII PLY file <path>.ply,
    // colouring points by intensity through the ramp (when `intensityColour`
    // and the scan has intensities) or by their own RGB values. Returns 0.
    static int ptx2ply(const char* path, bool intensityColour);

    // Opens a 3-D window on the layers: "z" shows the next layer, "b" steps
    // the background grey. Blocks the calling thread until the window is
    // closed; returns at once, with a message, when there is no display or
    // nothing to show.
    void visualizar();

private:
    friend struct ornapcl::WrapperAccess;

    std::vector<pcl::PointCloud<pcl::PointXYZRGB>::Ptr> nubes;
    bool esBinario;
    bool ficheroAbierto;
    Punto puntoMin;
    Punto puntoMax;
    std::vector<std::string> descripcion;
    std::uint32_t ncolores;
    std::int32_t npoints;
};

}  // namespace TORVEN_PCL

#endif  // ORNA_TOOL_PCL_H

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
#    if defined(ORNA_TOOL_PCL_BUILDING)
#        define ORNA_TOOL_PCL_API __declspec(dllexport)
#    else
#        define ORNA_TOOL_PCL_API __declspec(dllimport)
#    endif
#else
#    define ORNA_TOOL_PCL_API __attribute__((visibility("default")))
#endif

namespace ornapcl {
struct WrapperAccess;  // internal: lets the library's own pieces and tests reach the fields
}

namespace TORVEN_PCL {

// What a layer holds, from its description: the base geometry, one of the four
// interpreted tags, another tag, or a marker layer (no description).
enum class LayerKind : int {
    none = -1,  // no such layer
    geometry = 0,
    rgb = 1,
    thermal = 2,
    reflectance = 3,
    other = 4,
    custom = 5,
    marker = 6,
};

// The format line of a layer's file.
enum class LayerFormat : int {
    none = -1,    // no such layer
    unknown = 0,  // no file behind it, or no format line read
    ascii = 1,
    binaryLittleEndian = 2,
    binaryBigEndian = 3,
};

// What an opening subtracts from every coordinate, in double precision,
// before it stores it as a 32-bit float: far from the origin (georeferenced
// survey data) a float alone steps by centimetres or more. The layers then
// hold x - shift; PointCloudWrapper::layerShift tells the shift.
enum class ShiftMode : int {
    none = 0,       // the coordinates as the files hold them
    automatic = 1,  // decided from the base file's first vertex, see CoordinateShift
    given = 2,      // x, y and z of CoordinateShift
};

// Automatic: on each axis on its own, the first vertex's coordinate rounded to
// whole kilometres where its magnitude is 8192 m or more (from there on a
// float steps by 2^-10 m, about a millimetre, doubling with each power of two),
// else 0. One shift serves every layer of the set. A given axis that is not
// finite counts as 0.
struct CoordinateShift {
    ShiftMode mode = ShiftMode::automatic;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// How PointCloudWrapper::open opens a capture set.
struct OpenOptions {
    // Convert the PTX scans beside the base file first, as the path constructor does.
    bool convertPtx = true;
    // Threads for the conversions and the layer reads: 0 takes ORNA_THREADS
    // from the environment, else min(steps, hardware threads); 1 is sequential.
    int threads = 0;
    // Told of each PTX scan before it is converted, on the opening thread:
    // the scan's path and the PLY file it rewrites. May be null.
    void (*converting)(const char* scan, const char* output, void* context) = nullptr;
    void* context = nullptr;
    // Automatic unless told otherwise; the path constructor opens with none.
    CoordinateShift shift;
};

// How PointCloudWrapper::convertScan converts a PTX file.
struct ConvertOptions {
    bool intensityColour = true;  // as ptx2ply's flag
    // Every scan of a multi-scan file, one after another in one output, coloured
    // on one intensity range; each scan starts with no colour or coordinates
    // carried over. Blank lines between scans are skipped.
    bool allScans = false;
    bool registered = false;       // each scan's 4x4 transform applied: world coordinates
    const char* output = nullptr;  // the PLY file to write; null: <path>.ply
    // Called on the converting thread with the fraction of the input read: 0
    // when the second pass starts, now and then during it, 1 once the output is
    // complete, before it is put in place. May be null.
    void (*progress)(double fraction, void* context) = nullptr;
    void* context = nullptr;
};

struct ConvertResult {
    bool ok = false;  // the output was written and renamed into place
    int scans = 0;    // scans converted
    // columns x rows of the scans converted. Differs from writtenPoints when a
    // block is cut off or declares more points than a count can hold.
    std::int64_t declaredPoints = 0;
    std::int64_t writtenPoints = 0;  // vertex records written (what the output's header declares)
    std::string error;               // why it failed, naming the file; empty when ok
};

// One vertex property of a layer's file, as its header declares it.
struct LayerProperty {
    std::string name;
    std::string type;  // "float", "uchar", ... or "list uchar int"
};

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
    explicit PointCloudWrapper(const char* path);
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
    // Where the calling thread's messages go from now on: each message's text to
    // `sink` (stream 1 for what goes to standard output, 2 for PCL's console
    // warnings) instead of the streams; null restores them. Messages of the
    // steps an opening runs on other threads reach the opening thread's sink.
    using MessageSink = void (*)(int stream, const char* text, std::size_t size, void* context);
    static void setThreadMessageSink(MessageSink sink, void* context);

    // ptx2ply with options and an outcome; prints the same messages. An input
    // that cannot be read, or that changes between the two passes, fails and
    // leaves an earlier output as it was.
    static ConvertResult convertScan(const char* path, const ConvertOptions& options);
    // Removes the temporary files of the outputs being written at this moment
    // (conversions in progress), and makes every later output of the process
    // fail. Async-signal-safe: meant for a SIGINT, SIGTERM or SIGHUP handler
    // that ends the process afterwards.
    static void discardPartialOutputs();

    // Opens a 3-D window on the layers: "z" shows the next layer, "b" steps
    // the background grey. Blocks the calling thread until the window is
    // closed; returns at once, with a message, when there is no display or
    // nothing to show.
    void visualizar();

    // --- Host API: whole layers, bounds-checked ------------------------------

    // The object the path constructor gives, opened with these options.
    static PointCloudWrapper open(const char* path, const OpenOptions& options);
    static PointCloudWrapper open(const char* path);

    // A bad layer index gives -1, nullptr, LayerKind::none, LayerFormat::none,
    // an empty list or false; never undefined behaviour.
    std::int64_t layerPoints(int layer) const;
    const char* layerDescription(int layer) const;  // nullptr for a marker layer
    LayerKind layerKind(int layer) const;
    const char* layerFile(int layer) const;  // the path read; nullptr for a marker layer
    LayerFormat layerFormat(int layer) const;
    std::int64_t layerDeclaredPoints(int layer) const;  // the header's vertex count; 0 without one
    // Vertex records read from the file: below layerPoints() where an ASCII file
    // is short and default points stand in for its missing lines.
    std::int64_t layerPointsRead(int layer) const;
    std::vector<LayerProperty> layerProperties(int layer) const;
    // The layer itself, shared with the object, not copied.
    pcl::PointCloud<pcl::PointXYZRGB>::ConstPtr layerCloud(int layer) const;
    // The shift subtracted from the layer's coordinates, into xyz[0..2]: a
    // point's world coordinates are its x, y, z plus it, in double. Zeros for
    // a layer read without one (leerFicheroPLY_PCL, the path constructor); a
    // marker layer has layer 0's. A bad index gives false and zeros.
    bool layerShift(int layer, double xyz[3]) const;
    // The names a host shows for them: "geometry", "rgb", "thermal",
    // "reflectance", "other", "custom", "marker"; "ascii",
    // "binary_little_endian", "binary_big_endian". nullptr for none and unknown.
    static const char* kindName(LayerKind kind);
    static const char* formatName(LayerFormat format);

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

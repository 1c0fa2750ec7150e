// ORNA_TOOL_PCL: laser-scanner capture sets as layered point clouds.
//
// One PointCloudWrapper holds one set of 3-D points in several colour
// versions (layers), each read from a PLY file of its own. This is the only
// header a host includes; the class is the only symbol the library exports.
#ifndef ORNA_TOOL_PCL_H
#define ORNA_TOOL_PCL_H

#include <atomic>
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

// Which PTX scans beside the base file an opening converts into <scan>.ply.
enum class ConversionPolicy : int {
    // A scan whose output is missing, or older than the scan (times to the
    // nanosecond; equal times count as up to date). An output made otherwise
    // (another colouring, every scan, world coordinates) is kept while newer.
    whenNeeded = 0,
    always = 1,  // every scan, its output rewritten: what the path constructor does
    never = 2,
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
// else 0; the vertex is the base file's, or the first companion's that has one
// when the base has none. One shift serves every layer of the set. A given
// axis that is not finite counts as 0.
struct CoordinateShift {
    ShiftMode mode = ShiftMode::automatic;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The option and result types that have grown since the first host API: the inline
// namespace gives the grown forms symbols of their own, so a host built on the
// earlier header still reaches the functions made for the forms it knows.
inline namespace v2 {

// How PointCloudWrapper::open opens a capture set.
struct OpenOptions {
    // Convert the PTX scans beside the base file first, as the path constructor does.
    bool convertPtx = true;
    // Threads for the conversions and the layer reads, shared by all of them
    // (a large layer is read on several): 0 takes ORNA_THREADS from the
    // environment, else the hardware threads the process may run on; 1 is
    // sequential.
    int threads = 0;
    // Told of each PTX scan before it is converted, on the opening thread:
    // the scan's path and the PLY file it rewrites. May be null.
    void (*converting)(const char* scan, const char* output, void* context) = nullptr;
    void* context = nullptr;
    // Which scans are converted (told to `converting`); none when convertPtx is false.
    ConversionPolicy conversion = ConversionPolicy::whenNeeded;
    // Automatic unless told otherwise; the path constructor opens with none.
    CoordinateShift shift;
    // Where the messages of this opening go, from every thread it runs on:
    // nowhere when `silent`; else to `messages`, when set, as a sink of
    // PointCloudWrapper::setThreadMessageSink gets them (stream 1 output, 2
    // PCL's console warnings), called by one thread at a time in the order
    // of a sequential opening; else where the calling thread's go.
    bool silent = false;
    void (*messages)(int stream, const char* text, std::size_t size, void* context) = nullptr;
    void* messagesContext = nullptr;
};

// What went wrong in an opening, the first thing met in its order.
enum class OpenProblem : int {
    none = 0,
    baseUnreadable = 1,     // the base file does not open: missing, not a regular file, not readable
    notPly = 2,             // the base path holds no ".ply" in any letter case: nothing was read
    noDirectory = 3,        // no "/" or backslash before that ".ply": nothing was read
    directoryUnlisted = 4,  // the base directory cannot be listed: the base file was read alone
    layerUnreadable = 5,    // a layer is not what its file holds (layerError says why)
};

// PointCloudWrapper::open's account of an opening.
struct OpenReport {
    OpenProblem problem = OpenProblem::none;
    // Why, in English, naming the file or directory ('facade.ply' cannot be
    // opened: No such file or directory); empty for none.
    std::string error;
    // The first layer whose layerError is set, or -1; it need not be the
    // problem's when the directory could not be listed as well.
    int layer = -1;
};

// What convertScan does with the points without a return, those at x = y = z
// = 0 in the scan's own coordinates (before any transform).
enum class NoReturnPolicy : int {
    // Dropped when registered: in world coordinates they would stand on the
    // scanner's station, points without a position. Kept in the scan's own
    // coordinates, where they hold the grid's places for layers made from it.
    dropWhenRegistered = 0,
    keep = 1,
    drop = 2,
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
    NoReturnPolicy noReturns = NoReturnPolicy::dropWhenRegistered;
    // Looked at between blocks of lines in both passes and before the output is
    // put in place: once it holds true, the conversion stops within a few
    // milliseconds and fails, leaving an earlier output as it was (one being
    // rewritten in place is finished if complete, else left as the error
    // says). May be null; another thread or a signal handler sets it.
    const std::atomic<bool>* cancel = nullptr;
    // Threads for one conversion, as OpenOptions::threads: 0 takes ORNA_THREADS
    // from the environment, else the hardware's; 1 reads the lines one after
    // another. The output is the same file whatever the number.
    int threads = 0;
};

struct ConvertResult {
    bool ok = false;  // the output was written and renamed into place
    int scans = 0;    // scans converted
    // columns x rows of the scans converted. Differs from writtenPoints when a
    // block is cut off or declares more points than a count can hold, and by
    // the points dropped.
    std::int64_t declaredPoints = 0;
    std::int64_t writtenPoints = 0;  // vertex records written (what the output's header declares)
    std::string error;               // why it failed, naming the file; empty when ok
    int scansInFile = 0;             // scans the file holds, converted or not
    std::int64_t droppedPoints = 0;  // no-return points left out (ConvertOptions::noReturns)
    // The output's directory refused a new file, so the existing output was
    // rewritten in place instead of replaced: written in full from its start,
    // then cut to size. Readers meanwhile saw it part-written, and a failure
    // leaves it so (the error says it).
    bool rewrittenInPlace = false;
};
}  // namespace v2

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
    // progress and errors are reported on standard output. A null path is a
    // file that does not open, as the empty path is.
    // The scans are converted, then the layers read, on several threads at
    // once, a large layer on several of them: ORNA_THREADS=N in the
    // environment sets how many in all (1: one after another), else one per
    // hardware thread the process may run on. Every thread has ended when the
    // constructor returns, and the messages come out, on the calling thread,
    // in the order of a sequential opening.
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
    // A null path is a file that does not open: an empty layer. A large file
    // is read on several threads, as many as the path constructor takes; every
    // thread has ended when it returns.
    int leerFicheroPLY_PCL(const char* path, bool multiLayer);

    // Four-stop colour ramp: 0 blue, 1/3 green, 2/3 yellow, 1 red, blended
    // linearly; writes components 0..255. Values <= 0 and NaN give blue.
    static void escalaColor(float value, int& red, int& green, int& blue);
    // Converts the PTX scan at `path` into the ASCII PLY file <path>.ply,
    // colouring points by intensity through the ramp (when `intensityColour`
    // and the scan has intensities) or by their own RGB values. Returns 0. A
    // null path names no scan and no output: only the messages say so.
    static int ptx2ply(const char* path, bool intensityColour);
    // Where the calling thread's messages go from now on: each message's text to
    // `sink` (stream 1 for what goes to standard output, 2 for PCL's console
    // warnings) instead of the streams; null restores them. Messages of the
    // steps an opening runs on other threads reach the opening thread's sink.
    using MessageSink = void (*)(int stream, const char* text, std::size_t size, void* context);
    static void setThreadMessageSink(MessageSink sink, void* context);

    // ptx2ply with options and an outcome; prints the same messages. An input
    // that cannot be read (a null path among them), or that changes between
    // the two passes, fails and leaves an earlier output as it was, unless
    // that was being rewritten in place (ConvertResult::rewrittenInPlace).
    static ConvertResult convertScan(const char* path, const ConvertOptions& options);
    // Removes the temporary files of the outputs being written at this moment
    // (conversions in progress), and makes every later output of the process
    // fail. Async-signal-safe: meant for the handler of any signal that ends
    // the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, ...),
    // which ends it afterwards.
    static void discardPartialOutputs();

    // Opens a 3-D window on the layers: "z" shows the next layer, "b" steps
    // the background grey. Blocks the calling thread until the window is
    // closed; returns at once, with a message, when there is no display or
    // nothing to show. When the display goes away while the window is open,
    // it returns with a message instead of Xlib ending the process: its first
    // window sets Xlib's error handlers for good, and they pass every
    // connection but the viewer's own on to the handlers they replaced.
    void visualizar();

    // --- Host API: whole layers, bounds-checked ------------------------------

    // The object the path constructor gives, opened with these options: the
    // scans converted, then the layers read, on OpenOptions::threads threads
    // (0: ORNA_THREADS, else one per hardware thread). Every thread has ended
    // when it returns. Unlike the path constructor, which converts every scan,
    // OpenOptions() converts only the scans whose outputs are missing or older
    // than they are.
    static PointCloudWrapper open(const char* path, const OpenOptions& options);
    static PointCloudWrapper open(const char* path);
    // The same, telling what went wrong, if anything, in `report`.
    static PointCloudWrapper open(const char* path, const OpenOptions& options, OpenReport& report);

    // Number of layers, as nmodos() but callable on a const object (and at
    // most INT_MAX, the largest layer index).
    int layerCount() const;
    // The layer the kind query of `kind` answers (hayRGB, hayThermal,
    // hayReflectance, hayAcoustic for rgb, thermal, reflectance, other): the
    // first whose description holds "RGB", "THERMAL", "REFLECTANCE" or
    // "OTHER" (exact, case-sensitive), or -1; -1 for every other kind. Prints
    // nothing.
    int layerOfKind(LayerKind kind) const;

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
    // Why a layer is not what its file holds (its points read 0, say), in
    // English, naming the file's problem: an unknown property type "int128", a
    // vertex line too long to read, a file that cannot be opened. nullptr when
    // it was read as its file says, for a marker layer and for a bad index.
    const char* layerError(int layer) const;
    // The index in layerProperties(layer) of the property read as the layer's
    // intensity ("Intensity"; without one "intensity" or "scalar_Intensity" in
    // any letter case), or -1.
    int layerIntensityProperty(int layer) const;
    // The shift subtracted from the layer's coordinates, into xyz[0..2]: a
    // point's world coordinates are its x, y, z plus it, in double. Zeros for
    // a layer read without one (leerFicheroPLY_PCL, the path constructor); a
    // marker layer has layer 0's. A bad index gives false and zeros.
    bool layerShift(int layer, double xyz[3]) const;
    // The bounding box of the layer's points whose x, y and z are all finite,
    // into low[0..2] and high[0..2]: found while the layer was read, so this
    // walks no point; a marker layer has layer 0's. False and zeros when no
    // point is finite, and for a bad index.
    bool layerBox(int layer, float low[3], float high[3]) const;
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

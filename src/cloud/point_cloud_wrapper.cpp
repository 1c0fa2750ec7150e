// Every exported member of PointCloudWrapper, in the order of the public
// header, as a thin forwarder to the piece that does the work. The pieces take
// values and return values; only this file (with WrapperAccess's two entry
// points, defined here) changes the object's fields.
#include "ORNA_TOOL_PCL.h"

#include <utility>

#include "cloud/capture_set.h"
#include "cloud/layer_descriptions.h"
#include "cloud/layer_queries.h"
#include "cloud/marker_layer.h"
#include "cloud/wrapper_access.h"
#include "conversion/colour_ramp.h"
#include "conversion/ptx_conversion.h"
#include "loading/ply_layer_reader.h"
#include "platform/messages.h"
#include "platform/partial_outputs.h"
#include "viewer/viewer_input.h"

namespace ornapcl {

void WrapperAccess::appendLayer(W& self, PlyLayerRead&& read) {
    self.nubes.push_back(read.cloud);
    self.esBinario = read.binary;
    if (read.untagged) self.npoints = read.pointsRead;
    self.puntoMin = W::Punto{read.minimum.x, read.minimum.y, read.minimum.z};
    self.puntoMax = W::Punto{read.maximum.x, read.maximum.y, read.maximum.z};
}

void WrapperAccess::adoptCaptureSet(W& self, CaptureSetRead&& set) {
    self.ficheroAbierto = set.opened;
    for (std::string& description : set.descriptions) {
        self.descripcion.push_back(std::move(description));
        ++self.ncolores;
    }
    for (PlyLayerRead& layer : set.layers) appendLayer(self, std::move(layer));
}

}  // namespace ornapcl

namespace TORVEN_PCL {
namespace {

// A null path is taken as the empty one: a file that does not open.
const char* orEmpty(const char* path) { return path ? path : ""; }

}  // namespace

using ornapcl::WrapperAccess;

// esBinario and the box are left as zeros; the reader sets all three for every layer.
PointCloudWrapper::PointCloudWrapper()
    : esBinario(false),
      ficheroAbierto(false),
      puntoMin{0.0f, 0.0f, 0.0f},
      puntoMax{0.0f, 0.0f, 0.0f},
      ncolores(0),
      npoints(0) {}

PointCloudWrapper::PointCloudWrapper(char* path) : PointCloudWrapper(static_cast<const char*>(path)) {}

PointCloudWrapper::PointCloudWrapper(const char* path) : PointCloudWrapper() {
    OpenOptions options;
    options.conversion = ConversionPolicy::always;  // every scan, as this constructor always has
    options.shift.mode = ShiftMode::none;           // the layers as the files hold them, as before the shift existed
    WrapperAccess::adoptCaptureSet(*this, ornapcl::readCaptureSet(orEmpty(path), options));
}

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

// Indices are taken on trust, as the header says.
float PointCloudWrapper::X(int layer, int point) { return nubes[layer]->points[point].x; }
float PointCloudWrapper::Y(int layer, int point) { return nubes[layer]->points[point].y; }
float PointCloudWrapper::Z(int layer, int point) { return nubes[layer]->points[point].z; }
int PointCloudWrapper::R(int layer, int point) { return nubes[layer]->points[point].r; }
int PointCloudWrapper::G(int layer, int point) { return nubes[layer]->points[point].g; }
int PointCloudWrapper::B(int layer, int point) { return nubes[layer]->points[point].b; }

void PointCloudWrapper::addDescripcionColor(const char* text) {
    descripcion.push_back(ornapcl::announceDescription(text));  // all or nothing when memory runs out
    ++ncolores;
}

int PointCloudWrapper::hayRGB() { return ornapcl::KindQueries(descripcion, ncolores).rgb(); }
int PointCloudWrapper::hayThermal() { return ornapcl::KindQueries(descripcion, ncolores).thermal(); }
int PointCloudWrapper::hayReflectance() { return ornapcl::KindQueries(descripcion, ncolores).reflectance(); }
int PointCloudWrapper::hayAcoustic() { return ornapcl::KindQueries(descripcion, ncolores).other(); }

void PointCloudWrapper::procesar() {
    ornapcl::Cloud::Ptr marker = ornapcl::markerLayerOf(nubes);
    if (!marker) return;
    nubes.push_back(std::move(marker));  // the object changes only once the copy exists
    ++ncolores;
}

int PointCloudWrapper::leerFicheroPLY_PCL(const char* path, bool multiLayer) {
    ornapcl::PlyLayerRead read = ornapcl::readLayerFile(orEmpty(path), multiLayer);
    const int points = read.pointsRead;
    WrapperAccess::appendLayer(*this, std::move(read));
    return points;
}

void PointCloudWrapper::escalaColor(float value, int& red, int& green, int& blue) {
    ornapcl::rampColour(value, red, green, blue);
}

int PointCloudWrapper::ptx2ply(const char* path, bool intensityColour) {
    // Unlike the empty path, a null one has no output beside it (".ply" in the working directory).
    ornapcl::convertPtx(path, orEmpty(path), intensityColour);
    return 0;
}

void PointCloudWrapper::setThreadMessageSink(MessageSink sink, void* context) { ornapcl::setThreadSink(sink, context); }

ConvertResult PointCloudWrapper::convertScan(const char* path, const ConvertOptions& options) {
    return ornapcl::convertPtxScans(path, options);
}

void PointCloudWrapper::discardPartialOutputs() { ornapcl::platform::discardPartialOutputs(); }

void PointCloudWrapper::visualizar() {
    ornapcl::runViewer({nubes, descripcion, ncolores, npoints, puntoMin, puntoMax});
}

PointCloudWrapper PointCloudWrapper::open(const char* path, const OpenOptions& options) {
    PointCloudWrapper set;
    WrapperAccess::adoptCaptureSet(set, ornapcl::readCaptureSet(orEmpty(path), options));
    return set;
}

PointCloudWrapper PointCloudWrapper::open(const char* path) { return open(path, OpenOptions()); }

PointCloudWrapper PointCloudWrapper::open(const char* path, const OpenOptions& options, OpenReport& report) {
    ornapcl::CaptureSetRead read = ornapcl::readCaptureSet(orEmpty(path), options);
    report = OpenReport{read.problem, std::move(read.error), read.failedLayer};
    PointCloudWrapper set;
    WrapperAccess::adoptCaptureSet(set, std::move(read));
    return set;
}

int PointCloudWrapper::layerCount() const { return ornapcl::layerCountOf(nubes); }

int PointCloudWrapper::layerOfKind(LayerKind kind) const {
    return ornapcl::KindQueries(descripcion, ncolores).ofKind(kind);
}

std::int64_t PointCloudWrapper::layerPoints(int layer) const { return ornapcl::layerPointsOf(nubes, layer); }

const char* PointCloudWrapper::layerDescription(int layer) const {
    return ornapcl::layerDescriptionOf(nubes, descripcion, ncolores, layer);
}

LayerKind PointCloudWrapper::layerKind(int layer) const {
    return ornapcl::layerKindOf(nubes, descripcion, ncolores, layer);
}

const char* PointCloudWrapper::layerFile(int layer) const { return ornapcl::layerFileOf(nubes, layer); }

LayerFormat PointCloudWrapper::layerFormat(int layer) const { return ornapcl::layerFormatOf(nubes, layer); }

std::int64_t PointCloudWrapper::layerDeclaredPoints(int layer) const {
    return ornapcl::layerDeclaredPointsOf(nubes, layer);
}

std::int64_t PointCloudWrapper::layerPointsRead(int layer) const { return ornapcl::layerPointsReadOf(nubes, layer); }

std::vector<LayerProperty> PointCloudWrapper::layerProperties(int layer) const {
    return ornapcl::layerPropertiesOf(nubes, layer);
}

pcl::PointCloud<pcl::PointXYZRGB>::ConstPtr PointCloudWrapper::layerCloud(int layer) const {
    return ornapcl::layerCloudOf(nubes, layer);
}

const char* PointCloudWrapper::layerError(int layer) const { return ornapcl::layerErrorOf(nubes, layer); }

int PointCloudWrapper::layerIntensityProperty(int layer) const {
    return ornapcl::layerIntensityPropertyOf(nubes, layer);
}

bool PointCloudWrapper::layerShift(int layer, double xyz[3]) const { return ornapcl::layerShiftOf(nubes, layer, xyz); }

bool PointCloudWrapper::layerBox(int layer, float low[3], float high[3]) const {
    return ornapcl::layerBoxOf(nubes, layer, low, high);
}

const char* PointCloudWrapper::kindName(LayerKind kind) { return ornapcl::kindNameOf(kind); }

const char* PointCloudWrapper::formatName(LayerFormat format) { return ornapcl::formatNameOf(format); }

}  // namespace TORVEN_PCL

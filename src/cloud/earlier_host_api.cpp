// The host API as hosts built on the earlier header call it. OpenOptions,
// ConvertOptions and ConvertResult have grown since; their grown forms live in
// an inline namespace, so those hosts' calls land here, under the symbols they
// were linked against, with the forms they know. The fields they cannot set
// take the defaults a new host gets.
#include <cstdint>
#include <string>
#include <utility>

#include "ORNA_TOOL_PCL.h"

namespace ornapcl {
namespace earlier {

using TORVEN_PCL::ConvertOptions;
using TORVEN_PCL::ConvertResult;
using TORVEN_PCL::CoordinateShift;
using TORVEN_PCL::OpenOptions;
using TORVEN_PCL::PointCloudWrapper;

// The earlier forms, member for member.
struct EarlierOpenOptions {
    bool convertPtx;
    int threads;
    void (*converting)(const char* scan, const char* output, void* context);
    void* context;
    CoordinateShift shift;
};

struct EarlierConvertOptions {
    bool intensityColour;
    bool allScans;
    bool registered;
    const char* output;
    void (*progress)(double fraction, void* context);
    void* context;
};

struct EarlierConvertResult {
    bool ok;
    int scans;
    std::int64_t declaredPoints;
    std::int64_t writtenPoints;
    std::string error;
};

// A static member function is called as a free function is, so these stand in
// for PointCloudWrapper::open and PointCloudWrapper::convertScan as the earlier
// header declared them.
ORNA_TOOL_PCL_API PointCloudWrapper openWithEarlierOptions(const char* path, const EarlierOpenOptions& earlier) __asm__(
    "_ZN10TORVEN_PCL17PointCloudWrapper4openEPKcRKNS_11OpenOptionsE");
ORNA_TOOL_PCL_API EarlierConvertResult
convertWithEarlierOptions(const char* path, const EarlierConvertOptions& earlier) __asm__(
    "_ZN10TORVEN_PCL17PointCloudWrapper11convertScanEPKcRKNS_14ConvertOptionsE");

PointCloudWrapper openWithEarlierOptions(const char* path, const EarlierOpenOptions& earlier) {
    OpenOptions options;
    options.convertPtx = earlier.convertPtx;
    options.threads = earlier.threads;
    options.converting = earlier.converting;
    options.context = earlier.context;
    options.shift = earlier.shift;
    return PointCloudWrapper::open(path, options);
}

EarlierConvertResult convertWithEarlierOptions(const char* path, const EarlierConvertOptions& earlier) {
    ConvertOptions options;
    options.intensityColour = earlier.intensityColour;
    options.allScans = earlier.allScans;
    options.registered = earlier.registered;
    options.output = earlier.output;
    options.progress = earlier.progress;
    options.context = earlier.context;
    ConvertResult result = PointCloudWrapper::convertScan(path, options);
    return {result.ok, result.scans, result.declaredPoints, result.writtenPoints, std::move(result.error)};
}

}  // namespace earlier
}  // namespace ornapcl

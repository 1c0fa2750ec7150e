// Bytes as a PTX scan: converted with both colourings, then every scan in
// world coordinates, and each output read back by the layer reader, which must
// agree with the header it wrote and the count the conversion reported; the
// points without a return dropped, kept, and the scans counted alike when the
// first alone is converted. Each conversion is made again on several threads,
// over chunks of a few bytes, and must give the same file and outcome.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ORNA_TOOL_PCL.h"
#include "cloud/wrapper_access.h"
#include "conversion/ptx_conversion.h"
#include "fuzz_support.h"
#include "text/number_parse.h"

namespace {

int declaredVertices(const std::string& ply) {
    const std::size_t at = ply.find("\nelement vertex ");
    return at == std::string::npos ? -1 : ornapcl::parseAtoi(std::string_view(ply).substr(at + 16));
}

std::string slurp(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
        std::fclose(f);
    }
    return text;
}

// Chunks small enough that most inputs have many, their size taken from the input.
std::uint64_t chunkBytesFor(const std::uint8_t* data, std::size_t size) {
    return 1 + (size > 0 ? data[size / 2] % 48 : 0) + size / 64;
}

// The conversion on one thread and on three, each result beside its output.
void compareThreads(const std::string& path, const TORVEN_PCL::ConvertOptions& options, std::uint64_t chunkBytes) {
    TORVEN_PCL::ConvertOptions one = options, many = options;
    one.threads = 1;
    many.threads = 3;
    const TORVEN_PCL::ConvertResult a = ornapcl::convertPtxScans(path.c_str(), one);
    const std::string first = slurp(path + ".ply");
    const TORVEN_PCL::ConvertResult b = ornapcl::convertPtxScans(path.c_str(), many, chunkBytes);
    if (slurp(path + ".ply") != first) orna::fuzz::fail("three threads write the file one writes");
    if (a.ok != b.ok || a.error != b.error || a.scans != b.scans || a.scansInFile != b.scansInFile ||
        a.declaredPoints != b.declaredPoints || a.writtenPoints != b.writtenPoints ||
        a.droppedPoints != b.droppedPoints)
        orna::fuzz::fail("three threads give the outcome one gives");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orna::fuzz::silenceStdout();
    const std::string path = orna::fuzz::writeScratch("scan.ptx", data, size);
    const std::uint64_t chunkBytes = chunkBytesFor(data, size);
    for (bool intensity : {true, false}) {
        ornapcl::PtxThreads many;
        many.threads = 3;
        many.chunkBytes = chunkBytes;
        ornapcl::convertPtx(path.c_str(), path, intensity, many);
        const std::string onThreads = slurp(path + ".ply");
        if (TORVEN_PCL::PointCloudWrapper::ptx2ply(path.c_str(), intensity) != 0) orna::fuzz::fail("result 0");
        const std::string output = slurp(path + ".ply");
        if (onThreads != output) orna::fuzz::fail("ptx2ply on three threads writes the file one writes");
        if (output.empty() || output.back() != '\n') orna::fuzz::fail("output ends with a line break");
        const int declared = declaredVertices(output);
        if (declared < 0) continue;  // fewer than two input lines: no vertex header
        TORVEN_PCL::PointCloudWrapper cloud;
        const int points = cloud.leerFicheroPLY_PCL((path + ".ply").c_str(), false);
        if (points != declared) orna::fuzz::fail("the reader reads what the header declares");
    }
    TORVEN_PCL::ConvertOptions options;
    options.allScans = true;
    options.registered = true;
    compareThreads(path, options, chunkBytes);
    const TORVEN_PCL::ConvertResult result = TORVEN_PCL::PointCloudWrapper::convertScan(path.c_str(), options);
    if (!result.ok) orna::fuzz::fail("a regular file converts");
    const std::string output = slurp(path + ".ply");
    const int declared = declaredVertices(output);
    if (result.scans > 0 && declared != result.writtenPoints)
        orna::fuzz::fail("the header declares the points written");
    if (declared >= 0) {
        TORVEN_PCL::PointCloudWrapper cloud;
        if (cloud.leerFicheroPLY_PCL((path + ".ply").c_str(), false) != declared)
            orna::fuzz::fail("the reader reads what the header declares, every scan");
    }
    if (result.scansInFile != result.scans) orna::fuzz::fail("every scan of the file converted");

    // The points without a return kept, then the first scan alone: the same lines, counted alike.
    options.noReturns = TORVEN_PCL::NoReturnPolicy::keep;
    compareThreads(path, options, chunkBytes);
    const TORVEN_PCL::ConvertResult kept = TORVEN_PCL::PointCloudWrapper::convertScan(path.c_str(), options);
    if (!kept.ok || kept.droppedPoints != 0) orna::fuzz::fail("a regular file converts, keeping every point");
    if (kept.writtenPoints != result.writtenPoints + result.droppedPoints)
        orna::fuzz::fail("the points dropped are the points kept less the points written");
    options.allScans = false;
    compareThreads(path, options, chunkBytes);
    options.intensityColour = false;
    options.noReturns = TORVEN_PCL::NoReturnPolicy::drop;
    compareThreads(path, options, chunkBytes);
    options.intensityColour = true;
    options.noReturns = TORVEN_PCL::NoReturnPolicy::keep;
    const TORVEN_PCL::ConvertResult first = TORVEN_PCL::PointCloudWrapper::convertScan(path.c_str(), options);
    if (!first.ok || first.scansInFile != result.scans) orna::fuzz::fail("the first scan's file holds every scan");
    return 0;
}

// ptx2ply: a PTX scan into an ASCII PLY file beside it, in two streaming passes.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ORNA_TOOL_PCL.h"
#include "platform/messages.h"
#include "conversion/ply_text.h"
#include "conversion/ptx_conversion.h"
#include "conversion/ptx_lines.h"
#include "loading/line_reader.h"
#include "loading/number_parse.h"
#include "platform/input_file.h"
#include "platform/output_file.h"

namespace ornapcl {
namespace {

struct ScanSurvey {
    std::uint64_t lines = 0;
    int records = 0;  // vertex records that will follow: the block's lines, at most columns x rows
    IntensityRange range;
};

// Pass 1: the intensity range, taken until the first line of another shape,
// and how many lines of the point block the file really holds.
ScanSurvey survey(const char* path) {
    ScanSurvey result;
    platform::InputFile input(path);
    LineReader lines(input);
    std::string_view line;
    double columns = 0.0;
    int declared = 0;
    bool takingIntensities = true;
    for (; lines.next(line); ++result.lines) {
        const std::uint64_t k = result.lines;
        if (k == 0) columns = parseAtof(line);
        if (k == 1) declared = declaredPointCount(columns, parseAtof(line));
        if (k < kPtxHeaderLines) continue;
        const bool inBlock = k - kPtxHeaderLines < static_cast<std::uint64_t>(declared);
        if (inBlock) ++result.records;
        if (takingIntensities) {
            double intensity = 0.0;
            if (intensityOfLine(line, intensity)) result.range.take(intensity);
            else takingIntensities = false;
        }
        if (!takingIntensities && !inBlock) break;  // nothing left to learn
    }
    return result;
}

// Collects output text and hands it to the file in large writes.
class BufferedText {
public:
    explicit BufferedText(platform::ReplacingOutputFile& file) : file_(file) { text_.reserve(kFlushAt + 512); }
    std::string& text() { return text_; }
    void flushIfFull() {
        if (text_.size() >= kFlushAt) flush();
    }
    void flush() {
        file_.write(text_);
        text_.clear();
    }

private:
    static constexpr std::size_t kFlushAt = 1u << 20;
    platform::ReplacingOutputFile& file_;
    std::string text_;
};

}  // namespace

void convertPtx(const char* path, const std::string& shownPath, bool intensityColour) {
    say("\n\n==================================================");
    const ScanSurvey scan = survey(path);

    const std::string shownOutput = shownPath + ".ply";
    platform::ReplacingOutputFile output(std::string(path) + ".ply");
    if (!output.isOpen()) {
        say("\nERROR no se puede crear el fichero de salida (%s)", shownOutput.c_str());
        return;
    }
    say("\n Fichero out: %s", shownOutput.c_str());

    BufferedText out(output);
    out.text() = kPlyTextOpening;
    if (scan.lines >= 2) {
        out.text() += plyTextVertexHeader(scan.records);
        platform::InputFile input(path);
        LineReader lines(input);
        std::string_view line;
        PtxColouring colouring(intensityColour, scan.range.scale(), scan.range.offset());
        double x = 0.0, y = 0.0, z = 0.0;
        int written = 0;
        for (std::uint64_t k = 0; written < scan.records && lines.next(line); ++k) {
            if (k < kPtxHeaderLines) continue;
            const PtxPointLine point = parsePtxPointLine(line);
            if (point.hasXyz) {
                x = point.x;
                y = point.y;
                z = point.z;
            }
            int red = 0, green = 0, blue = 0;
            colouring.colourOf(point, red, green, blue);
            appendVertexRecord(out.text(), x, y, z, red, green, blue);
            ++written;
            out.flushIfFull();
        }
    }
    // One line break ends the file: parsers that want a terminated last line accept it.
    out.text().push_back('\n');
    out.flush();
    if (!output.commit())
        say("\nERROR no se pudo escribir el fichero de salida (%s)", shownOutput.c_str());
}

}  // namespace ornapcl

int TORVEN_PCL::PointCloudWrapper::ptx2ply(const char* path, bool intensityColour) {
    ornapcl::convertPtx(path, path, intensityColour);
    return 0;
}

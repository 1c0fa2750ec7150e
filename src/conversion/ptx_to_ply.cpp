// ptx2ply and convertScan: PTX scans into an ASCII PLY file, in two streaming
// passes over one open input.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "ORNA_TOOL_PCL.h"
#include "conversion/ply_text.h"
#include "conversion/ptx_conversion.h"
#include "conversion/ptx_layout.h"
#include "conversion/ptx_lines.h"
#include "platform/input_file.h"
#include "platform/messages.h"
#include "platform/output_file.h"
#include "platform/partial_outputs.h"
#include "text/line_reader.h"
#include "text/messages_es.h"

namespace ornapcl {
namespace {

using TORVEN_PCL::ConvertOptions;
using TORVEN_PCL::ConvertResult;

struct Job {
    const char* path = nullptr;
    std::string shownPath;
    std::string output;
    std::string shownOutput;
    bool intensityColour = true;
    bool allScans = false;
    bool registered = false;
    bool dropNoReturns = false;
    // The first pass walks the whole file to count its scans (ptx2ply needs no count).
    bool countScans = false;
    // ptx2ply's rule: an input that cannot be read still gets an output of the
    // two opening lines.
    bool unreadableGivesOpening = true;
    void (*progress)(double fraction, void* context) = nullptr;
    void* context = nullptr;
    const std::atomic<bool>* cancel = nullptr;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// How often a pass looks at the cancel flag: a few milliseconds of lines.
constexpr std::uint64_t kLinesBetweenCancelChecks = 4096;

struct Survey {
    PtxLayoutSummary layout;
    IntensityRange range;
    std::int64_t scansInFile = 0;  // when counted
    std::int64_t dropped = 0;      // no-return points left out
    bool cancelled = false;
    std::int64_t records() const { return layout.points - dropped; }
};

// Pass 1: where the scans and their points are, the points dropped, and the
// intensity range, taken in each scan's block until its first line of
// another shape (for the first scan alone, until the first such line of the
// file after line 9). A dropped point is no measurement: its intensity (a
// scanner's placeholder) stays out of the range.
Survey survey(platform::InputFile& input, const Job& job) {
    Survey result;
    LineReader lines(input);
    PtxLayout layout(job.allScans);
    std::string_view line;
    bool takingIntensities = true;
    std::int64_t scan = -1;
    bool atOrigin = true;  // where PtxPosition, in pass 2, stands
    for (std::uint64_t n = 1; lines.next(line); ++n) {
        if (n % kLinesBetweenCancelChecks == 0 && job.cancelled()) {
            result.cancelled = true;
            break;
        }
        const PtxLineRole role = layout.take(line);
        if (layout.scan() != scan && (job.allScans || scan < 0)) {
            scan = layout.scan();
            takingIntensities = true;
            atOrigin = true;
        }
        if (role == PtxLineRole::point && job.dropNoReturns) {
            // Against a registered conversion that keeps every point, whole lines parsed here cost 12%, these
            // facts 5 to 8% (1M points, medians of 21, CPU time).
            const PtxLineFacts point = ptxLineFacts(line);
            if (point.hasXyz) atOrigin = point.atOrigin;
            if (atOrigin) {
                ++result.dropped;
            } else if (takingIntensities) {
                if (point.hasIntensity) result.range.take(point.intensity);
                else takingIntensities = false;
            }
        } else if (role != PtxLineRole::header && takingIntensities) {
            double intensity = 0.0;
            if (intensityOfLine(line, intensity)) result.range.take(intensity);
            else takingIntensities = false;
        }
        if (!job.countScans && layout.done() && !takingIntensities) break;  // nothing left to learn
    }
    result.layout = layout.summary();
    result.scansInFile = layout.scansSeen();
    return result;
}

// The fraction of the input read, now and then, to the caller's function.
class ProgressReport {
public:
    ProgressReport(const Job& job, std::uint64_t size) : job_(job), size_(size) {}
    void at(std::uint64_t consumed) const {
        if (!job_.progress) return;
        const double fraction = size_ ? static_cast<double>(consumed) / static_cast<double>(size_) : 1.0;
        job_.progress(std::min(fraction, 1.0), job_.context);
    }

private:
    const Job& job_;
    std::uint64_t size_;
};

// Collects output text and hands it to the file in large writes.
class BufferedText {
public:
    explicit BufferedText(platform::ReplacingOutputFile& file) : file_(file) { text_.reserve(kFlushAt + 512); }
    std::string& text() { return text_; }
    bool full() const { return text_.size() >= kFlushAt; }
    void flush() {
        file_.write(text_);
        text_.clear();
    }

private:
    static constexpr std::size_t kFlushAt = 1u << 20;
    platform::ReplacingOutputFile& file_;
    std::string text_;
};

enum class Pass2 { written, inputChanged, cancelled };

// Pass 2: one record a point line. The input changed when the lines are no
// longer those pass 1 counted: more point lines than it found, or a different layout.
Pass2 writeRecords(platform::InputFile& input, const Job& job, const Survey& first, BufferedText& out) {
    const ProgressReport progress(job, input.size());
    progress.at(0);
    LineReader lines(input);
    PtxLayout layout(job.allScans);
    std::string_view line;
    PtxColouring colouring(job.intensityColour, first.range.scale(), first.range.offset());
    PtxPosition position;
    std::int64_t scan = -1;
    std::int64_t written = 0, dropped = 0;
    for (std::uint64_t n = 1; !layout.done() && lines.next(line); ++n) {
        if (n % kLinesBetweenCancelChecks == 0 && job.cancelled()) return Pass2::cancelled;
        if (layout.take(line) != PtxLineRole::point) continue;
        if (layout.scan() != scan) {
            // Each scan starts afresh: no colour or coordinates carried over from the one before.
            scan = layout.scan();
            colouring = PtxColouring(job.intensityColour, first.range.scale(), first.range.offset());
            position = PtxPosition();
        }
        const PtxPointLine point = parsePtxPointLine(line);
        position.take(point);
        if (job.dropNoReturns && position.noReturn()) {
            // Nor does its colour reach the points after it.
            ++dropped;
            continue;
        }
        if (written == first.records()) return Pass2::inputChanged;
        int red = 0, green = 0, blue = 0;
        colouring.colourOf(point, red, green, blue);
        double wx = position.x, wy = position.y, wz = position.z;
        if (job.registered) layout.transform().apply(wx, wy, wz);
        appendVertexRecord(out.text(), wx, wy, wz, red, green, blue);
        ++written;
        if (out.full()) {
            out.flush();
            progress.at(lines.consumed());
        }
    }
    return layout.summary() == first.layout && dropped == first.dropped ? Pass2::written : Pass2::inputChanged;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// True when `output` names the input's own file: replacing it would lose the scan.
bool isTheInput(const char* path, const std::string& output) {
    struct stat in {
    }, out{};
    return ::stat(path, &in) == 0 && ::lstat(output.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
}

// What became of the earlier output after a failure, for the outcome's text.
std::string earlierOutput(const platform::ReplacingOutputFile& output, const std::string& shownOutput) {
    if (output.rewritesInPlace() && output.bytesWritten() > 0)
        return quoted(shownOutput) + " was being rewritten in place and is left incomplete";
    return quoted(shownOutput) + " was left as it was";
}

ConvertResult cancelledOutcome(const Job& job, ConvertResult result, const std::string& earlier) {
    say(msg::kConversionCancelled, job.shownPath.c_str());
    result.error = "the conversion of " + quoted(job.shownPath) + " was cancelled; " + earlier;
    return result;
}

ConvertResult convert(const Job& job) {
    ConvertResult result;
    say(msg::kConversionStart);
    platform::InputFile input(job.path);
    if (!input.isOpen() && !job.unreadableGivesOpening) {
        result.error =
            "cannot read " + quoted(job.shownPath) + ": " + platform::unreadableReason(job.path, input.error());
        return result;
    }
    const Survey first = input.isOpen() ? survey(input, job) : Survey();
    result.scans = static_cast<int>(std::min<std::int64_t>(first.layout.scans, 0x7fffffff));
    result.scansInFile = static_cast<int>(std::min<std::int64_t>(first.scansInFile, 0x7fffffff));
    result.declaredPoints = first.layout.declared;
    if (first.cancelled) return cancelledOutcome(job, result, quoted(job.shownOutput) + " was left as it was");

    if (!job.unreadableGivesOpening && isTheInput(job.path, job.output)) {
        say(msg::kOutputNotCreated, job.shownOutput.c_str());
        result.error = "cannot write " + quoted(job.shownOutput) + ": it is the input file itself";
        return result;
    }
    platform::ReplacingOutputFile output(job.output);
    if (!output.isOpen()) {
        say(msg::kOutputNotCreated, job.shownOutput.c_str());
        result.error = "cannot create " + quoted(job.shownOutput) + ": " + std::strerror(output.error());
        return result;
    }
    result.rewrittenInPlace = output.rewritesInPlace();
    // Written in place, an output that is the input (another link to it) would overwrite what pass 2 reads.
    if (result.rewrittenInPlace && isTheInput(job.path, job.output)) {
        say(msg::kOutputNotCreated, job.shownOutput.c_str());
        result.error = "cannot write " + quoted(job.shownOutput) + ": it is the input file itself";
        return result;
    }
    say(msg::kOutputFile, job.shownOutput.c_str());

    BufferedText out(output);
    out.text() = kPlyTextOpening;
    if (first.layout.scans > 0) {
        // The header declares the records pass 1 found, which pass 2 checks it writes.
        out.text() += plyTextVertexHeader(first.records());
        const Pass2 pass2 = input.rewind() ? writeRecords(input, job, first, out) : Pass2::inputChanged;
        if (pass2 == Pass2::cancelled) return cancelledOutcome(job, result, earlierOutput(output, job.shownOutput));
        if (pass2 == Pass2::inputChanged) {
            say(msg::kInputChanged, job.shownPath.c_str());
            result.error = quoted(job.shownPath) + " changed while it was being converted; " +
                           earlierOutput(output, job.shownOutput);
            return result;
        }
    }
    // One line break ends the file: parsers that want a terminated last line accept it.
    out.text().push_back('\n');
    out.flush();
    if (job.progress) job.progress(1.0, job.context);
    // Written in full in place, the output is better completed than left with the old file's tail.
    if (!output.rewritesInPlace() && job.cancelled())
        return cancelledOutcome(job, result, earlierOutput(output, job.shownOutput));
    if (!output.commit()) {
        say(msg::kOutputNotWritten, job.shownOutput.c_str());
        result.error = "cannot write " + quoted(job.shownOutput) + ": " + std::strerror(output.error());
        if (output.rewritesInPlace()) result.error += "; " + earlierOutput(output, job.shownOutput);
        return result;
    }
    result.ok = true;
    result.writtenPoints = first.records();
    result.droppedPoints = first.dropped;
    return result;
}

}  // namespace

void convertPtx(const char* path, const std::string& shownPath, bool intensityColour) {
    if (!path) {
        // No scan is named, so there is no output beside it to create.
        say(msg::kConversionStart);
        say(msg::kOutputNotCreated, "");
        return;
    }
    Job job;
    job.path = path;
    job.shownPath = shownPath;
    job.output = std::string(path) + ".ply";
    job.shownOutput = shownPath + ".ply";
    job.intensityColour = intensityColour;
    convert(job);
}

ConvertResult convertPtxScans(const char* path, const ConvertOptions& options) {
    if (!path) {
        say(msg::kConversionStart);
        ConvertResult result;
        result.error = "no input file given";
        return result;
    }
    Job job;
    job.path = path;
    job.shownPath = path;
    job.output = options.output ? options.output : job.shownPath + ".ply";
    job.shownOutput = job.output;
    job.intensityColour = options.intensityColour;
    job.allScans = options.allScans;
    job.registered = options.registered;
    job.dropNoReturns = options.noReturns == TORVEN_PCL::NoReturnPolicy::drop ||
                        (options.noReturns != TORVEN_PCL::NoReturnPolicy::keep && options.registered);
    job.countScans = true;
    job.unreadableGivesOpening = false;
    job.progress = options.progress;
    job.context = options.context;
    job.cancel = options.cancel;
    return convert(job);
}

}  // namespace ornapcl

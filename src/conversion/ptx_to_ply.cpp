// ptx2ply and convertScan: PTX scans into an ASCII PLY file, in two streaming
// passes over one open input, line after line or, on several threads, chunk
// after chunk (ptx_chunked.h).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ORNA_TOOL_PCL.h"
#include "conversion/ply_text.h"
#include "conversion/ptx_chunked.h"
#include "conversion/ptx_conversion.h"
#include "conversion/ptx_layout.h"
#include "conversion/ptx_lines.h"
#include "conversion/ptx_passes.h"
#include "platform/input_file.h"
#include "platform/messages.h"
#include "platform/output_file.h"
#include "platform/parallel_steps.h"
#include "platform/partial_outputs.h"
#include "text/line_chunks.h"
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
    int threads = 0;  // as OpenOptions::threads
    std::uint64_t chunkBytes = kPtxChunkBytes;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// One thread for a file of a single chunk, whatever was asked for.
PtxChunking chunkingOf(const platform::InputFile& input, const Job& job) {
    PtxChunking chunking;
    chunking.input = &input;
    chunking.chunkBytes = std::max<std::uint64_t>(job.chunkBytes, 1);
    chunking.cancel = job.cancel;
    const std::uint64_t chunks = lineChunkCount(input.size(), chunking.chunkBytes);
    chunking.threads = input.isOpen() && chunks > 1 ? stepThreads(chunks, job.threads) : 1;
    return chunking;
}

struct Survey {
    PtxLayoutSummary layout;
    IntensityRange range;
    std::int64_t scansInFile = 0;  // when counted
    std::int64_t dropped = 0;      // no-return points left out
    bool cancelled = false;
    // On several threads: where the second pass starts each chunk.
    std::vector<PtxRecordWriter> starts;
    std::int64_t records() const { return layout.points - dropped; }
};

PtxPassOptions passOptions(const Job& job) {
    PtxPassOptions options;
    options.intensityColour = job.intensityColour;
    options.allScans = job.allScans;
    options.registered = job.registered;
    options.dropNoReturns = job.dropNoReturns;
    return options;
}

Survey surveyOf(const PtxSurvey& survey, bool cancelled) {
    Survey result;
    result.layout = survey.layout().summary();
    result.range = survey.range();
    result.scansInFile = survey.layout().scansSeen();
    result.dropped = survey.dropped();
    result.cancelled = cancelled;
    return result;
}

// Pass 1: where the scans and their points are, the points dropped, and the
// intensity range (ptx_passes.h).
Survey survey(platform::InputFile& input, const Job& job, const PtxChunking& chunking) {
    if (chunking.threads > 1) {
        ChunkedSurvey chunked = surveyInChunks(chunking, passOptions(job), job.countScans);
        Survey result = surveyOf(chunked.survey, chunked.cancelled);
        result.starts = std::move(chunked.starts);
        return result;
    }
    LineReader lines(input);
    PtxSurvey survey(passOptions(job));
    std::string_view line;
    for (std::uint64_t n = 1; lines.next(line); ++n) {
        if (n % kLinesBetweenCancelChecks == 0 && job.cancelled()) return surveyOf(survey, true);
        survey.take(line);
        if (!job.countScans && survey.learntAll()) break;  // nothing left to learn
    }
    return surveyOf(survey, false);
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
    explicit BufferedText(platform::ReplacingOutputFile& file) : file_(file) {
        text_.reserve(kRecordBytesPerWrite + 512);
    }
    std::string& text() { return text_; }
    platform::ReplacingOutputFile& file() { return file_; }
    bool full() const { return text_.size() >= kRecordBytesPerWrite; }
    void flush() {
        file_.write(text_);
        text_.clear();
    }

private:
    platform::ReplacingOutputFile& file_;
    std::string text_;
};

enum class Pass2 { written, inputChanged, cancelled };

// Pass 2: one record a point line. The input changed when the lines are no
// longer those pass 1 counted: more point lines than it found, or a different layout.
Pass2 writeRecords(platform::InputFile& input, const Job& job, const PtxChunking& chunking, const Survey& first,
                   BufferedText& out) {
    const ProgressReport progress(job, input.size());
    progress.at(0);
    if (chunking.threads > 1) {
        out.flush();
        const ChunkedWrite written = writeInChunks(chunking, first.starts, first.range, first.records(), out.file(),
                                                   [&progress](std::uint64_t consumed) { progress.at(consumed); });
        if (written == ChunkedWrite::cancelled) return Pass2::cancelled;
        if (written == ChunkedWrite::inputChanged) return Pass2::inputChanged;
        const PtxRecordWriter& end = first.starts.back();
        return end.layout().summary() == first.layout && end.dropped() == first.dropped ? Pass2::written
                                                                                        : Pass2::inputChanged;
    }
    LineReader lines(input);
    PtxRecordWriter writer(passOptions(job));
    writer.expect(first.range.scale(), first.range.offset(), first.records());
    std::string_view line;
    for (std::uint64_t n = 1; !writer.done() && lines.next(line); ++n) {
        if (n % kLinesBetweenCancelChecks == 0 && job.cancelled()) return Pass2::cancelled;
        const PtxRecordWriter::Step step = writer.take(line, &out.text());
        if (step == PtxRecordWriter::Step::unexpected) return Pass2::inputChanged;
        if (step == PtxRecordWriter::Step::record && out.full()) {
            out.flush();
            progress.at(lines.consumed());
        }
    }
    return writer.layout().summary() == first.layout && writer.dropped() == first.dropped ? Pass2::written
                                                                                          : Pass2::inputChanged;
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
    const PtxChunking chunking = chunkingOf(input, job);
    const Survey first = input.isOpen() ? survey(input, job, chunking) : Survey();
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
        const Pass2 pass2 = input.rewind() ? writeRecords(input, job, chunking, first, out) : Pass2::inputChanged;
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

void convertPtx(const char* path, const std::string& shownPath, bool intensityColour, const PtxThreads& threads) {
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
    job.threads = threads.threads;
    job.chunkBytes = threads.chunkBytes;
    convert(job);
}

ConvertResult convertPtxScans(const char* path, const ConvertOptions& options, std::uint64_t chunkBytes) {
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
    job.threads = options.threads;
    job.chunkBytes = chunkBytes;
    return convert(job);
}

}  // namespace ornapcl

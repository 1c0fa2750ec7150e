// The converter's two passes over the lines of a PTX file, each a state
// carried from line to line: the first (PtxSurvey) learns where the scans and
// their points are, the intensity range and the points dropped; the second
// (PtxRecordWriter) writes one record a point line. Fed the whole file line
// after line they are the one-thread conversion. The chunked conversion
// (ptx_chunked.h) feeds them chunks of lines from states recorded at each
// chunk's start, and takes a chunk that lies inside one block in a single step
// through what PtxRun gathered of it on another thread; either way the passes
// end in the states the lines give one by one.
#ifndef ORNAPCL_PTX_PASSES_H
#define ORNAPCL_PTX_PASSES_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "conversion/ptx_layout.h"
#include "conversion/ptx_lines.h"

namespace ornapcl {

// How often a pass looks at the cancel flag: a few milliseconds of lines.
constexpr std::uint64_t kLinesBetweenCancelChecks = 4096;
// The output text collected before it is handed to the file in one write.
constexpr std::size_t kRecordBytesPerWrite = std::size_t{1} << 20;

struct PtxPassOptions {
    bool intensityColour = true;
    bool allScans = false;
    bool registered = false;
    bool dropNoReturns = false;
};

// The intensities of lines one after another, up to the first line without one.
struct IntensityPrefix {
    IntensitySpan span;
    bool ended = false;  // a line without an intensity was met
    void take(const PtxLineFacts& line) {
        if (ended) return;
        if (line.hasIntensity) span.take(line.intensity);
        else ended = true;
    }
};

// What a run of lines holds when every one of them is a point line of the scan
// under way (a chunk inside one block): gathered before it is known what the
// lines before the run left, then taken by both passes at once.
class PtxRun {
public:
    explicit PtxRun(bool dropNoReturns) : drop_(dropNoReturns) {}
    void take(std::string_view line);
    // Reads the values the run hands on to the lines after it. The views
    // given to take() must still be valid.
    void finish();
    std::int64_t lines() const { return lines_; }

private:
    friend class PtxSurvey;
    friend class PtxRecordWriter;

    bool drop_;
    std::int64_t lines_ = 0;
    // What the first pass takes of the range from lines it keeps all of, or
    // from lines outside the scans converted.
    IntensityPrefix all_;
    // With the points without a return dropped, the lines before the first
    // with coordinates stand where the run's first line finds the scan: all
    // dropped, or all kept (and then, as they carry no intensity, the range
    // ends at the first). From that line on the run decides for itself.
    std::int64_t leading_ = 0;
    bool placed_ = false;  // a line with coordinates was met
    bool atOrigin_ = false;
    std::int64_t dropped_ = 0;  // from that line on
    IntensityPrefix kept_;      // of the lines kept from that line on
    // The state the run leaves to the lines after it: the last line with
    // coordinates, and the last kept lines with an intensity and with a colour
    // (one line, or two in file order: taken in that order, each leaves what
    // the other does not carry), as finish() reads them.
    struct Seen {
        std::string_view line;
        std::int64_t at = -1;  // its index in the run; -1 for none
    };
    Seen withXyz_, withIntensity_, withColour_;
    PtxPointLine lastXyz_;
    PtxPointLine colourLines_[2];
    int colourLineCount_ = 0;
};

// The first pass.
class PtxSurvey {
public:
    explicit PtxSurvey(const PtxPassOptions& options)
        : allScans_(options.allScans), drop_(options.dropNoReturns), layout_(options.allScans) {}

    PtxLineRole take(std::string_view line);
    // Whether `run` may be taken at once: all of its lines fall in the current block.
    bool fits(const PtxRun& run) const { return run.lines() > 0 && run.lines() <= layout_.blockLinesLeft(); }
    // What taking each of the run's lines does; the run fits.
    void take(const PtxRun& run);
    // Nothing left to learn but how many scans the file holds: the scans
    // converted are complete and the intensity range is closed.
    bool learntAll() const { return layout_.done() && !takingIntensities_; }

    const PtxLayout& layout() const { return layout_; }
    const IntensityRange& range() const { return range_; }
    std::int64_t dropped() const { return dropped_; }

private:
    void takeRange(const IntensityPrefix& prefix);

    bool allScans_;
    bool drop_;
    PtxLayout layout_;
    IntensityRange range_;
    std::int64_t dropped_ = 0;
    // The range is taken in each scan's block until its first line of another
    // shape (for the first scan alone, until the first such line of the file
    // after line 9).
    bool takingIntensities_ = true;
    std::int64_t scan_ = -1;
    bool atOrigin_ = true;  // where the last point line stands, as the second pass sees it
};

// The second pass.
class PtxRecordWriter {
public:
    explicit PtxRecordWriter(const PtxPassOptions& options)
        : options_(options), layout_(options.allScans), colouring_(options.intensityColour) {}

    // Before the first record: the normalisation of the first pass's range, and
    // the records it counted. A record more means the file has changed.
    void expect(double scale, double offset, std::int64_t records) {
        scale_ = scale;
        offset_ = offset;
        records_ = records;
    }

    enum class Step { noRecord, record, unexpected };
    // Takes a line, appending its record (if it has one) to `out`; a null
    // `out` advances the state alone.
    Step take(std::string_view line, std::string* out);
    bool fits(const PtxRun& run) const { return run.lines() > 0 && run.lines() <= layout_.blockLinesLeft(); }
    // What taking each of the run's lines without `out` does; the run fits,
    // and the first pass dropped `dropped` of its lines.
    void take(const PtxRun& run, std::int64_t dropped);
    // No line can bring a record any more.
    bool done() const { return layout_.done(); }

    const PtxLayout& layout() const { return layout_; }
    std::int64_t written() const { return written_; }
    std::int64_t dropped() const { return dropped_; }
    // Both have taken the same lines, as far as their counts tell.
    bool sameLinesAs(const PtxRecordWriter& other) const {
        return written_ == other.written_ && dropped_ == other.dropped_ && layout_.summary() == other.layout_.summary();
    }

private:
    void startScan();

    PtxPassOptions options_;
    PtxLayout layout_;
    PtxColouring colouring_;
    PtxPosition position_;
    std::int64_t scan_ = -1;
    std::int64_t written_ = 0;
    std::int64_t dropped_ = 0;
    std::int64_t records_ = std::numeric_limits<std::int64_t>::max();
    double scale_ = 1.0;
    double offset_ = 0.0;
};

}  // namespace ornapcl

#endif

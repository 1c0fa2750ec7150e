// The converter's two passes on several threads, over chunks of the input cut
// at line ends (text/line_chunks.h), with one chunk in flight a thread.
//
// First pass: each chunk's lines are read and gathered into a PtxRun in
// parallel; then, chunk after chunk in order, the run is joined to the survey
// (in one step when the chunk lies inside a block, line by line otherwise), and
// the second pass's state at the chunk's start is recorded. Second pass: each
// chunk's records are formatted in parallel from the state recorded for it and
// written in chunk order; a chunk whose records outgrow a buffer writes them as
// soon as its turn comes and goes on writing as it formats. A chunk whose lines
// no longer end in the state recorded for the next one, or a file grown past
// its size when opened while a block is still open at its end, means the file
// changed. The output is the one-thread passes' byte for byte.
#ifndef ORNAPCL_PTX_CHUNKED_H
#define ORNAPCL_PTX_CHUNKED_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "conversion/ptx_passes.h"
#include "platform/input_file.h"
#include "platform/output_file.h"

namespace ornapcl {

struct PtxChunking {
    const platform::InputFile* input = nullptr;
    std::uint64_t chunkBytes = 1;
    unsigned threads = 1;
    const std::atomic<bool>* cancel = nullptr;
};

struct ChunkedSurvey {
    explicit ChunkedSurvey(const PtxPassOptions& options) : survey(options) {}
    PtxSurvey survey;
    // The second pass's state at the start of each chunk it writes, then
    // after the last: it has nothing to write past that. A few hundred bytes
    // a chunk.
    std::vector<PtxRecordWriter> starts;
    bool cancelled = false;
};

// `countScans`: walk the whole file, for the scans it holds; otherwise stop
// once the survey has learnt all it needs.
ChunkedSurvey surveyInChunks(const PtxChunking& chunking, const PtxPassOptions& options, bool countScans);

enum class ChunkedWrite { written, inputChanged, cancelled };

// Writes the records of the chunks the first pass left `starts` for,
// normalised by `range`, with `records` in all. `progress` is told the bytes
// of the input consumed, now and then, on the calling thread.
ChunkedWrite writeInChunks(const PtxChunking& chunking, const std::vector<PtxRecordWriter>& starts,
                           const IntensityRange& range, std::int64_t records, platform::ReplacingOutputFile& output,
                           const std::function<void(std::uint64_t consumed)>& progress);

}  // namespace ornapcl

#endif

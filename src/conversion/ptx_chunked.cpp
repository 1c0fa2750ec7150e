#include "conversion/ptx_chunked.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/ordered_chunks.h"
#include "text/line_chunks.h"

namespace ornapcl {
namespace {

// A chunk's records wait for its turn in memory up to four times the chunk's
// bytes, a few times what the usual lines give (about as many bytes as they
// take): beyond that a chunk writes as it formats, and the threads after it
// wait. Measured, 8 threads, 2 MiB chunks: a cap of 1 MiB takes 2.3 times as long.
std::size_t chunkTextBytes(std::uint64_t chunkBytes) {
    return static_cast<std::size_t>(std::max<std::uint64_t>(4 * chunkBytes, std::uint64_t{64} << 10));
}

bool isCancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// What a thread keeps from one chunk to the next.
struct Worker {
    LineChunk lines;
    std::string text;
};

LineChunk::ReadAt readerOf(const platform::InputFile& input) {
    return [&input](std::uint64_t offset, char* buffer, std::size_t capacity) {
        return input.readAt(offset, buffer, capacity);
    };
}

}  // namespace

ChunkedSurvey surveyInChunks(const PtxChunking& chunking, const PtxPassOptions& options, bool countScans) {
    ChunkedSurvey result(options);
    const LineChunk::ReadAt read = readerOf(*chunking.input);
    const std::uint64_t size = chunking.input->size();
    std::vector<Worker> workers(chunking.threads);
    // The second pass's state, followed while lines may still bring records.
    PtxRecordWriter second(options);
    bool following = true;
    result.starts.push_back(second);
    std::atomic<bool> cancelled{false};
    const auto cancelledAt = [&](std::uint64_t n, ChunkTurn& turn) {
        if (n % kLinesBetweenCancelChecks != 0 || !isCancelled(chunking.cancel)) return false;
        cancelled = true;
        turn.stopRun();
        return true;
    };
    runChunks(lineChunkCount(size, chunking.chunkBytes), chunking.threads, [&](ChunkTurn& turn) {
        LineChunk& lines = workers[turn.worker()].lines;
        lines.load(read, size, chunking.chunkBytes, turn.chunk());
        PtxRun run(options.dropNoReturns);
        std::string_view line;
        for (std::uint64_t n = 1; lines.next(line); ++n) {
            if (cancelledAt(n, turn)) return;
            run.take(line);
        }
        run.finish();
        if (!turn.take()) return;

        PtxSurvey& survey = result.survey;
        if (survey.fits(run)) {
            const std::int64_t dropped = survey.dropped();
            survey.take(run);
            if (following) second.take(run, survey.dropped() - dropped);
        } else {
            // Where a block starts or ends, or lines lie between scans: line by line.
            lines.rewind();
            for (std::uint64_t n = 1; !(!countScans && survey.learntAll()) && lines.next(line); ++n) {
                if (cancelledAt(n, turn)) return;
                survey.take(line);
                if (following && !second.done()) second.take(line, nullptr);
            }
        }
        if (following) {
            result.starts.push_back(second);
            following = !second.done();
        }
        if (!countScans && survey.learntAll()) turn.stopRun();
    });
    result.cancelled = cancelled;
    return result;
}

ChunkedWrite writeInChunks(const PtxChunking& chunking, const std::vector<PtxRecordWriter>& starts,
                           const IntensityRange& range, std::int64_t records, platform::ReplacingOutputFile& output,
                           const std::function<void(std::uint64_t consumed)>& progress) {
    const LineChunk::ReadAt read = readerOf(*chunking.input);
    const std::uint64_t size = chunking.input->size();
    const std::uint64_t count = starts.size() - 1;
    std::vector<Worker> workers(chunking.threads);
    const std::size_t textBytes = chunkTextBytes(chunking.chunkBytes);
    std::atomic<ChunkedWrite> outcome{ChunkedWrite::written};
    const auto writeChunk = [&](ChunkTurn& turn) {
        const auto fail = [&](ChunkedWrite why) {
            ChunkedWrite none = ChunkedWrite::written;
            outcome.compare_exchange_strong(none, why);
            turn.stopRun();
        };
        Worker& worker = workers[turn.worker()];
        const std::uint64_t chunk = turn.chunk();
        worker.lines.load(read, size, chunking.chunkBytes, chunk);
        worker.text.clear();
        worker.text.reserve(textBytes + 1024);
        PtxRecordWriter writer = starts[chunk];
        writer.expect(range.scale(), range.offset(), records);
        std::string_view line;
        for (std::uint64_t n = 1; !writer.done() && worker.lines.next(line); ++n) {
            if (n % kLinesBetweenCancelChecks == 0 && isCancelled(chunking.cancel))
                return fail(ChunkedWrite::cancelled);
            const PtxRecordWriter::Step step = writer.take(line, &worker.text);
            if (step == PtxRecordWriter::Step::unexpected) return fail(ChunkedWrite::inputChanged);
            // Many records from few bytes (short lines) go out as they come, once it is this chunk's turn.
            if (step == PtxRecordWriter::Step::record && worker.text.size() >= textBytes) {
                if (!turn.take()) return;
                if (isCancelled(chunking.cancel)) return fail(ChunkedWrite::cancelled);
                output.write(worker.text);
                worker.text.clear();
            }
        }
        if (!writer.sameLinesAs(starts[chunk + 1])) return fail(ChunkedWrite::inputChanged);
        if (!turn.take()) return;
        // Once the flag is up no more records go out, as in one thread.
        if (isCancelled(chunking.cancel)) return fail(ChunkedWrite::cancelled);
        output.write(worker.text);
    };
    // The progress of the chunks written, told on the calling thread as they end.
    const auto ended = [&](std::uint64_t chunk) {
        if (isCancelled(chunking.cancel)) {
            ChunkedWrite none = ChunkedWrite::written;
            outcome.compare_exchange_strong(none, ChunkedWrite::cancelled);
            return false;
        }
        if (chunk + 1 < count) progress(std::min(size, (chunk + 1) * chunking.chunkBytes));
        return true;
    };
    runChunks(count, chunking.threads, writeChunk, ended);
    // The chunks end at the size the file had when opened; reading line after
    // line would have read on into what was added since.
    char past = 0;
    if (outcome == ChunkedWrite::written && !starts.back().done() && chunking.input->readAt(size, &past, 1) > 0)
        return ChunkedWrite::inputChanged;
    return outcome;
}

}  // namespace ornapcl

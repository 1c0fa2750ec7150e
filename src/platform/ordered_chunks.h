// One task cut into chunks that run on several threads and end in order:
// each chunk's work runs on any thread, at the same time as the others, up to
// the moment it takes its turn; the turns go to the chunks one after another,
// in order, so that what a chunk does in its turn (joining its result to those
// before it, writing it out) happens as it would on one thread.
#ifndef ORNAPCL_PLATFORM_ORDERED_CHUNKS_H
#define ORNAPCL_PLATFORM_ORDERED_CHUNKS_H

#include <cstdint>
#include <functional>

namespace ornapcl {

struct ChunkRun;

// One chunk's handle on the run.
class ChunkTurn {
public:
    std::uint64_t chunk() const { return chunk_; }
    // Which of the run's threads works on the chunk, below the thread count:
    // for scratch memory kept from one chunk to the next.
    unsigned worker() const { return worker_; }
    // Waits until every chunk before this one has ended its turn; the turn
    // then lasts until the chunk's work returns. False when the run was
    // stopped, meanwhile or since: the chunk then leaves its turn untaken.
    bool take();
    // Ends the run: no further chunk starts, and those waiting for their turn
    // give up.
    void stopRun();

private:
    friend struct ChunkRun;
    ChunkTurn(ChunkRun& run, std::uint64_t chunk, unsigned worker) : run_(run), chunk_(chunk), worker_(worker) {}
    ChunkRun& run_;
    std::uint64_t chunk_;
    unsigned worker_;
    bool taken_ = false;
};

// Runs work(turn) for the chunks 0 to count - 1 on `threads` threads of its
// own; each takes the next chunk once it is done with its own, so at most
// `threads` chunks are in flight. A chunk whose work returns without taking
// its turn has it taken for it. Meanwhile the calling thread calls
// ended(chunk) for every chunk whose turn has ended, in order, and stops the
// run when that returns false. Returns when every chunk has ended or the run
// was stopped; no thread outlives the call. What a work throws stops the run,
// and the first such exception leaves the call. With one thread (or when the
// system gives none), the calling thread runs the chunks itself, in order.
void runChunks(std::uint64_t count, unsigned threads, const std::function<void(ChunkTurn&)>& work,
               const std::function<bool(std::uint64_t chunk)>& ended = nullptr);

}  // namespace ornapcl

#endif

#include "platform/ordered_chunks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ornapcl {

struct ChunkRun {
    explicit ChunkRun(unsigned workers) : waiting(workers) {}

    // A thread waiting for its chunk's turn. Each pass wakes the one thread
    // whose turn comes, not all of them: with small chunks on many threads,
    // waking all at every turn costs more than the chunks.
    struct Waiter {
        std::condition_variable wake;
        std::uint64_t chunk = kNone;
    };
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};

    std::atomic<std::uint64_t> next{0};  // the next chunk to start
    std::atomic<bool> stopped{false};
    std::mutex lock;
    std::vector<Waiter> waiting;      // by worker
    std::condition_variable changed;  // for the calling thread: a turn ended, or a thread left
    std::uint64_t turn = 0;           // the chunk whose turn it is: those before it have ended
    unsigned running = 0;             // threads still taking chunks
    std::exception_ptr error;

    void stop() {
        stopped = true;
        const std::lock_guard<std::mutex> hold(lock);
        for (Waiter& waiter : waiting) waiter.wake.notify_one();
        changed.notify_all();
    }
    void pass(std::uint64_t chunk) {
        const std::lock_guard<std::mutex> hold(lock);
        turn = chunk + 1;
        for (Waiter& waiter : waiting)
            if (waiter.chunk == turn) waiter.wake.notify_one();
        changed.notify_all();
    }
    // Runs the chunk and hands its turn on; false once the run is stopped.
    bool run(const std::function<void(ChunkTurn&)>& work, std::uint64_t chunk, unsigned worker) {
        ChunkTurn handle(*this, chunk, worker);
        work(handle);
        if (!handle.take()) return false;
        pass(chunk);
        return true;
    }
    void takeChunks(const std::function<void(ChunkTurn&)>& work, std::uint64_t count, unsigned worker) {
        try {
            for (std::uint64_t chunk; !stopped && (chunk = next++) < count;)
                if (!run(work, chunk, worker)) break;
        } catch (...) {
            {
                const std::lock_guard<std::mutex> hold(lock);
                if (!error) error = std::current_exception();
            }
            stop();
        }
        const std::lock_guard<std::mutex> hold(lock);
        --running;
        changed.notify_all();
    }
};

bool ChunkTurn::take() {
    if (!taken_) {
        std::unique_lock<std::mutex> hold(run_.lock);
        ChunkRun::Waiter& waiter = run_.waiting[worker_];
        waiter.chunk = chunk_;
        waiter.wake.wait(hold, [this] { return run_.turn == chunk_ || run_.stopped; });
        waiter.chunk = ChunkRun::kNone;
        taken_ = run_.turn == chunk_;
    }
    return taken_ && !run_.stopped;
}

void ChunkTurn::stopRun() { run_.stop(); }

void runChunks(std::uint64_t count, unsigned threads, const std::function<void(ChunkTurn&)>& work,
               const std::function<bool(std::uint64_t chunk)>& ended) {
    const auto wanted = static_cast<unsigned>(std::min<std::uint64_t>(threads, count));
    ChunkRun run(std::max(wanted, 1u));
    std::vector<std::thread> workers;
    if (wanted > 1) {
        try {
            workers.reserve(wanted);
            for (unsigned t = 0; t < wanted; ++t) {
                {
                    const std::lock_guard<std::mutex> hold(run.lock);
                    ++run.running;
                }
                try {
                    workers.emplace_back([&run, &work, count, t] { run.takeChunks(work, count, t); });
                } catch (...) {
                    const std::lock_guard<std::mutex> hold(run.lock);
                    --run.running;
                    throw;
                }
            }
        } catch (const std::system_error&) {
            // Out of threads: those already running take every chunk.
        } catch (...) {
            // Out of memory: the failure leaves the call once no thread is left running.
            run.stop();
            for (std::thread& worker : workers) worker.join();
            throw;
        }
    }
    if (workers.empty()) {
        for (std::uint64_t chunk = 0; chunk < count; ++chunk)
            if (!run.run(work, chunk, 0) || (ended && !ended(chunk))) break;
        return;
    }
    // The calling thread tells of each chunk ended until no thread is left.
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> hold(run.lock);
        for (std::uint64_t told = 0;;) {
            run.changed.wait(hold, [&] { return run.turn > told || run.running == 0; });
            if (run.turn == told) break;
            const std::uint64_t upTo = run.turn;
            hold.unlock();
            try {
                for (; told < upTo && !run.stopped; ++told)
                    if (ended && !ended(told)) run.stop();
            } catch (...) {
                failure = std::current_exception();
                run.stop();
            }
            told = upTo;
            hold.lock();
        }
        if (!failure) failure = run.error;
    }
    for (std::thread& worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace ornapcl

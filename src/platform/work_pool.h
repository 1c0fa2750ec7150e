// One set of threads for all the work of one call: the steps of an opening
// (its conversions, its layers) and the chunks each step cuts its own work
// into, so that nested work never runs on more threads than the call was given.
#ifndef ORNAPCL_PLATFORM_WORK_POOL_H
#define ORNAPCL_PLATFORM_WORK_POOL_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ornapcl {

class WorkPool {
public:
    // At most `threads` threads work for the pool, the one that calls run()
    // among them. The others start only when a run has tasks for them and end
    // with the pool.
    explicit WorkPool(unsigned threads);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    unsigned threads() const { return limit_; }

    // Runs task(i) for every i < count, on the calling thread and on the
    // pool's threads free meanwhile, and returns once every task has ended.
    // Tasks start in the order of i. A task may call run() again: its tasks
    // go to the threads free then. While the calling thread waits for the
    // last of its tasks it runs other tasks of the pool. The first exception
    // a task throws leaves the call, once every task started has ended; the
    // tasks not started by then do not run. Without threads to spare (one
    // thread, or the system gives none), the calling thread runs every task.
    void run(std::size_t count, const std::function<void(std::size_t)>& task);

private:
    struct Batch;
    // Takes the first task not yet started, of `own` when given, else of any
    // batch; false when there is none. Called with lock_ held.
    bool claim(Batch* own, Batch*& batch, std::size_t& index);
    void execute(Batch& batch, std::size_t index);
    void startHelpers(std::size_t wanted);
    void help();

    const unsigned limit_;
    std::mutex lock_;
    std::condition_variable changed_;  // a batch opened, a task ended, or the pool closes
    std::deque<Batch*> open_;          // batches with tasks not started, oldest first
    std::vector<std::thread> helpers_;
    unsigned idle_ = 0;  // helpers waiting for a task
    bool closing_ = false;
};

}  // namespace ornapcl

#endif

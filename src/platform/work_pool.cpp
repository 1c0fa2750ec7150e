#include "platform/work_pool.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace ornapcl {

// Every field is guarded by the pool's lock.
struct WorkPool::Batch {
    Batch(const std::function<void(std::size_t)>& work, std::size_t tasks) : task(work), count(tasks) {}
    const std::function<void(std::size_t)>& task;
    std::size_t count;
    std::size_t next = 0;     // the first task not started; count once none is left to start
    std::size_t started = 0;  // of them
    std::size_t ended = 0;
    std::exception_ptr error;

    bool done() const { return next == count && ended == started; }
};

WorkPool::WorkPool(unsigned threads) : limit_(std::max(1u, threads)) { helpers_.reserve(limit_ - 1); }

WorkPool::~WorkPool() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

bool WorkPool::claim(Batch* own, Batch*& batch, std::size_t& index) {
    batch = own;
    if (!own) {
        if (open_.empty()) return false;
        batch = open_.front();
    } else if (own->next == own->count) {
        return false;
    }
    index = batch->next++;
    ++batch->started;
    if (batch->next == batch->count) open_.erase(std::find(open_.begin(), open_.end(), batch));
    return true;
}

void WorkPool::execute(Batch& batch, std::size_t index) {
    std::exception_ptr failure;
    try {
        batch.task(index);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (failure && !batch.error) {
            batch.error = failure;
            // The tasks not started are dropped.
            if (batch.next < batch.count) {
                batch.next = batch.count;
                open_.erase(std::find(open_.begin(), open_.end(), &batch));
            }
        }
        ++batch.ended;
        // Only a batch's end is news: to its caller, who waits for it.
        if (!batch.done()) return;
    }
    changed_.notify_all();
}

void WorkPool::startHelpers(std::size_t wanted) {
    std::size_t more = std::min<std::size_t>(limit_ - 1 - helpers_.size(), wanted > idle_ ? wanted - idle_ : 0);
    try {
        for (; more > 0; --more) helpers_.emplace_back([this] { help(); });
    } catch (const std::system_error&) {
        // Out of threads: those running, and the caller, take every task.
    }
}

void WorkPool::help() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        Batch* batch = nullptr;
        std::size_t index = 0;
        if (claim(nullptr, batch, index)) {
            hold.unlock();
            execute(*batch, index);
            hold.lock();
            continue;
        }
        if (closing_) return;
        ++idle_;
        changed_.wait(hold);
        --idle_;
    }
}

void WorkPool::run(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) return;
    if (limit_ == 1 || count == 1) {
        for (std::size_t i = 0; i < count; ++i) task(i);
        return;
    }
    Batch own(task, count);
    std::unique_lock<std::mutex> hold(lock_);
    open_.push_back(&own);
    try {
        startHelpers(count - 1);
    } catch (...) {
        // Out of memory before any task started: nothing else can reach the batch.
        open_.pop_back();
        throw;
    }
    changed_.notify_all();
    for (;;) {
        Batch* batch = nullptr;
        std::size_t index = 0;
        if (claim(&own, batch, index) || (!own.done() && claim(nullptr, batch, index))) {
            hold.unlock();
            execute(*batch, index);
            hold.lock();
            continue;
        }
        if (own.done()) break;
        changed_.wait(hold);
    }
    const std::exception_ptr error = own.error;
    hold.unlock();
    if (error) std::rethrow_exception(error);
}

}  // namespace ornapcl

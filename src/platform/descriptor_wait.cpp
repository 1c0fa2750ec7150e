#include "platform/descriptor_wait.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ornapcl::platform {
namespace {

std::atomic<long> held{0};                  // descriptors of ours open or being opened, each to be closed soon
std::atomic<unsigned long long> closes{0};  // closes of them so far
std::atomic<int> waiters{0};
std::mutex mutex;
std::condition_variable closed;

// A wait is a slice: a descriptor that someone else closes wakes nobody, so
// the open is tried again after each. Only when none of ours has closed for
// the whole patience does the open give up (a holder that never ends).
constexpr auto kSlice = std::chrono::milliseconds(20);
constexpr int kPatienceSlices = 1500;  // 30 s

void countClose() {
    closes.fetch_add(1);
    // Seen together with a waiter's count under the lock: no wake-up is lost.
    if (waiters.load() > 0) {
        const std::lock_guard<std::mutex> lock(mutex);
        closed.notify_all();
    }
}

}  // namespace

namespace detail {

unsigned long long beginCountedOpen() {
    const unsigned long long before = closes.load();
    held.fetch_add(1);
    return before;
}

bool failedCountedOpen(int error, unsigned long long closesBefore, bool mayWait, int& waitedWithoutClose) {
    held.fetch_sub(1);
    if (!mayWait || (error != EMFILE && error != ENFILE)) return false;
    if (closes.load() != closesBefore) return true;  // one came free since that open began
    if (held.load() <= 0) return false;              // none of ours will come free
    std::unique_lock<std::mutex> lock(mutex);
    waiters.fetch_add(1);
    const bool freed = closed.wait_for(lock, kSlice, [&] { return closes.load() != closesBefore; });
    waiters.fetch_sub(1);
    waitedWithoutClose = freed ? 0 : waitedWithoutClose + 1;
    return waitedWithoutClose < kPatienceSlices;
}

}  // namespace detail

void heldDescriptorClosed() {
    held.fetch_sub(1);
    countClose();
}

}  // namespace ornapcl::platform

#include "platform/partial_outputs.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace ornapcl::platform {
namespace {

// A slot's life: free -> filling (the owner writes the name) -> creating (the
// name may appear at any moment) -> armed (it exists) -> free again; a discard
// takes creating or armed through cleaning to done, and the owner frees it.
enum State : int { kFree, kFilling, kCreating, kArmed, kCleaning, kDone };

struct Slot {
    std::atomic<int> state{kFree};
    // Written only while the owner holds the slot in kFilling; read by a
    // discard only after it has taken the slot from kCreating or kArmed.
    int directory = -1;
    char name[kPartialNameCapacity] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs lock-free atomics");
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler needs lock-free atomics");

// Enough for every conversion a host runs at once; a table that is full only
// means that one more output gets no name (it fails cleanly).
constexpr int kSlots = 1024;
Slot slots[kSlots];
std::atomic<bool> discarded{false};

// How long a discard waits for an owner in the middle of creating its name:
// if the owner is the thread the signal interrupted, it will never finish.
constexpr int kCreatingWaits = 100;  // of 1 ms each

void pause1ms() {
    struct timespec delay {
        0, 1000000
    };
    ::nanosleep(&delay, nullptr);
}

}  // namespace

int claimPartialOutput(int directoryFd, const char* name) {
    const std::size_t length = std::strlen(name);
    if (length >= kPartialNameCapacity || discarded.load()) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        slots[i].directory = directoryFd;
        std::memcpy(slots[i].name, name, length + 1);
        slots[i].state.store(kCreating);
        // Either this sees the flag, or the discard sees kCreating: never neither.
        if (discarded.load()) {
            releasePartialOutput(i);
            return -1;
        }
        return i;
    }
    return -1;
}

bool armPartialOutput(int slot) {
    int expected = kCreating;
    if (!slots[slot].state.compare_exchange_strong(expected, kArmed)) return false;
    return !discarded.load();
}

void releasePartialOutput(int slot) {
    std::atomic<int>& state = slots[slot].state;
    for (;;) {
        int current = state.load();
        if (current == kCleaning) {
            // A discard on another thread is removing the name right now.
            ::sched_yield();
            continue;
        }
        if (state.compare_exchange_weak(current, kFree)) return;
    }
}

void discardPartialOutputs() {
    const int savedErrno = errno;  // the interrupted code may be about to read it
    discarded.store(true);
    for (Slot& slot : slots) {
        for (int waited = 0;; ++waited) {
            int current = slot.state.load();
            // kFilling needs nothing: its owner will see the flag before creating a name.
            if (current != kArmed && current != kCreating) break;
            if (current == kCreating && waited < kCreatingWaits) {
                pause1ms();
                continue;
            }
            if (slot.state.compare_exchange_strong(current, kCleaning)) {
                ::unlinkat(slot.directory, slot.name, 0);
                slot.state.store(kDone);
                break;
            }
        }
    }
    errno = savedErrno;
}

bool partialOutputsDiscarded() { return discarded.load(); }

}  // namespace ornapcl::platform

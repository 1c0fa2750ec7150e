#include "platform/partial_outputs.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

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

// The slots come in chunks, each twice the one before, made when every slot
// before them is taken and never freed: as many outputs as the process has
// descriptors for get a slot, and a signal handler walks the chunks with
// atomic loads alone. The first chunk is static; 21 chunks hold 2^31 - 1024
// slots, beyond any descriptor limit.
constexpr int kFirstChunk = 1024;
constexpr int kChunks = 21;
Slot firstChunk[kFirstChunk];
std::atomic<Slot*> chunks[kChunks] = {firstChunk};
static_assert(std::atomic<Slot*>::is_always_lock_free, "a signal handler needs lock-free atomics");

constexpr int chunkSize(int chunk) { return kFirstChunk << chunk; }
constexpr int chunkStart(int chunk) { return kFirstChunk * ((1 << chunk) - 1); }
static_assert(chunkStart(kChunks) > chunkStart(kChunks - 1), "slot numbers fit an int");

Slot& slotAt(int slot) {
    int chunk = 0;
    while (slot >= chunkStart(chunk + 1)) ++chunk;
    return chunks[chunk].load()[slot - chunkStart(chunk)];
}

// The chunk, made now if no other thread made it first; null when memory ran out.
Slot* chunkAt(int chunk) {
    Slot* slots = chunks[chunk].load();
    if (slots) return slots;
    Slot* made = new (std::nothrow) Slot[static_cast<std::size_t>(chunkSize(chunk))];
    if (!made) return nullptr;
    if (chunks[chunk].compare_exchange_strong(slots, made)) return made;
    delete[] made;  // another thread's chunk came first
    return slots;
}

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

// Removes the slot's name, if it has one, and leaves the slot to its owner.
void discardSlot(Slot& slot) {
    for (int waited = 0;; ++waited) {
        int current = slot.state.load();
        // kFilling needs nothing: its owner will see the flag before creating a name.
        if (current != kArmed && current != kCreating) return;
        if (current == kCreating && waited < kCreatingWaits) {
            pause1ms();
            continue;
        }
        if (slot.state.compare_exchange_strong(current, kCleaning)) {
            ::unlinkat(slot.directory, slot.name, 0);
            slot.state.store(kDone);
            return;
        }
    }
}

}  // namespace

int claimPartialOutput(int directoryFd, const char* name) {
    const std::size_t length = std::strlen(name);
    if (length >= kPartialNameCapacity || discarded.load()) return -1;
    for (int chunk = 0; chunk < kChunks; ++chunk) {
        Slot* const slots = chunkAt(chunk);
        if (!slots) return -1;
        for (int i = 0; i < chunkSize(chunk); ++i) {
            Slot& slot = slots[i];
            int expected = kFree;
            if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
            slot.directory = directoryFd;
            std::memcpy(slot.name, name, length + 1);
            slot.state.store(kCreating);
            const int number = chunkStart(chunk) + i;
            // Either this sees the flag, or the discard sees kCreating: never neither.
            if (discarded.load()) {
                releasePartialOutput(number);
                return -1;
            }
            return number;
        }
    }
    return -1;
}

bool armPartialOutput(int slot) {
    int expected = kCreating;
    if (!slotAt(slot).state.compare_exchange_strong(expected, kArmed)) return false;
    return !discarded.load();
}

void releasePartialOutput(int slot) {
    std::atomic<int>& state = slotAt(slot).state;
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
    for (int chunk = 0; chunk < kChunks; ++chunk) {
        Slot* const slots = chunks[chunk].load();
        if (!slots) continue;
        for (int i = 0; i < chunkSize(chunk); ++i) discardSlot(slots[i]);
    }
    errno = savedErrno;
}

bool partialOutputsDiscarded() { return discarded.load(); }

}  // namespace ornapcl::platform

// Replaces the global operator new and delete, and wraps malloc and its kin
// (linked with --wrap) for the code linked into this binary, which includes
// Eigen's aligned allocations of point clouds.
#include "failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" {
void* __real_malloc(std::size_t);
void* __real_calloc(std::size_t, std::size_t);
void* __real_realloc(void*, std::size_t);
int __real_posix_memalign(void**, std::size_t, std::size_t);
void* __real_aligned_alloc(std::size_t, std::size_t);
void __real_free(void*);
}

namespace failing {
namespace {

std::atomic<long> armedAt{-1};
std::atomic<long> count{0};
std::atomic<long> liveBlocks{0};
std::atomic<bool> didFire{false};

// True when this allocation is the one to fail.
bool shouldFail() {
    const long n = ++count;
    const long k = armedAt.load();
    if (k > 0 && n == k) {
        didFire = true;
        return true;
    }
    return false;
}

}  // namespace

void arm(long k) {
    count = 0;
    didFire = false;
    armedAt = k;
}
void disarm() { armedAt = -1; }
long counted() { return count.load(); }
void reset() { count = 0; }
long live() { return liveBlocks.load(); }
bool fired() { return didFire.load(); }

}  // namespace failing

// Every block gets a 16-byte header marking it as ours, so frees of blocks
// from elsewhere (a shared library's own malloc) pass straight through.
namespace {

constexpr std::size_t kHeader = 16;
constexpr std::size_t kMagic = 0x0A11C0DEFA11ED00ull;

void* track(void* raw) {
    if (!raw) return nullptr;
    static_cast<std::size_t*>(raw)[0] = kMagic;
    ++failing::liveBlocks;
    return static_cast<char*>(raw) + kHeader;
}

void* untrackedOrNull(void* p) {
    if (!p) return nullptr;
    std::size_t* header = reinterpret_cast<std::size_t*>(static_cast<char*>(p) - kHeader);
    if (header[0] != kMagic) return nullptr;
    header[0] = 0;
    --failing::liveBlocks;
    return header;
}

void* allocate(std::size_t size) {
    if (failing::shouldFail()) return nullptr;
    return track(__real_malloc(size + kHeader));
}

}  // namespace

extern "C" {

void* __wrap_malloc(std::size_t size) { return allocate(size); }

void* __wrap_calloc(std::size_t n, std::size_t size) {
    if (size && n > static_cast<std::size_t>(-1) / size) return nullptr;
    void* p = allocate(n * size);
    if (p) __builtin_memset(p, 0, n * size);
    return p;
}

void __wrap_free(void* p) {
    if (!p) return;
    if (void* raw = untrackedOrNull(p)) __real_free(raw);
    else __real_free(p);
}

void* __wrap_realloc(void* p, std::size_t size) {
    if (!p) return allocate(size);
    std::size_t* header = reinterpret_cast<std::size_t*>(static_cast<char*>(p) - kHeader);
    if (header[0] != kMagic) return __real_realloc(p, size);
    if (failing::shouldFail()) return nullptr;
    void* moved = __real_realloc(header, size + kHeader);
    return moved ? static_cast<char*>(moved) + kHeader : nullptr;
}

// Aligned requests are rare here and never freed through our header rule, so
// they only take part in the failure count.
int __wrap_posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (failing::shouldFail()) return 12;  // ENOMEM
    return __real_posix_memalign(out, alignment, size);
}

void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size) {
    if (failing::shouldFail()) return nullptr;
    return __real_aligned_alloc(alignment, size);
}
}

void* operator new(std::size_t size) {
    if (void* p = allocate(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size ? size : 1); }
void operator delete(void* p) noexcept { __wrap_free(p); }
void operator delete[](void* p) noexcept { __wrap_free(p); }
void operator delete(void* p, std::size_t) noexcept { __wrap_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __wrap_free(p); }

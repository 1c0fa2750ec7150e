#include "platform/temporary_names.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace ornapcl::platform {
namespace {

constexpr char kPrefix[] = ".orna-tmp-";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
constexpr std::size_t kNameLength = kPrefixLength + 8;
static_assert(kNameLength < kPartialNameCapacity, "the table of partial outputs must hold the name");
constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";

}  // namespace

void temporaryName(char (&name)[kPartialNameCapacity]) {
    static std::atomic<std::uint64_t> counter{0};
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t v = (static_cast<std::uint64_t>(::getpid()) << 32) ^ (counter++ * 0x9E3779B97F4A7C15ull) ^
                      static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20);
    // splitmix64's finaliser: names of one process and one instant still differ in every letter.
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    v ^= v >> 31;
    std::memcpy(name, kPrefix, kPrefixLength);
    for (std::size_t i = kPrefixLength; i < kNameLength; ++i, v /= 36) name[i] = kLetters[v % 36];
    name[kNameLength] = '\0';
}

bool isTemporaryName(std::string_view name) {
    if (name.size() != kNameLength || name.substr(0, kPrefixLength) != kPrefix) return false;
    for (const char c : name.substr(kPrefixLength))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

}  // namespace ornapcl::platform

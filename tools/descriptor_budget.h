// How many conversions at once the process's limit of open files leaves room for.
#ifndef ORNA_TOOL_DESCRIPTOR_BUDGET_H
#define ORNA_TOOL_DESCRIPTOR_BUDGET_H

#include <cstdint>

namespace orna::tool {

// A conversion holds its scan, its output's directory and its output open.
constexpr int kDescriptorsPerConversion = 3;
// Left free for everything else: the tool's own checks of a file, the C library.
constexpr int kSpareDescriptors = 8;

struct DescriptorRoom {
    std::uint64_t limit = 0;  // RLIMIT_NOFILE's soft limit; UINT64_MAX when unlimited
    int open = 0;             // descriptors open now
};

// This process's, now.
DescriptorRoom descriptorRoom();

// `wanted` conversions at once, or as many fewer as fit in `room`; at least one.
int conversionsWithin(int wanted, const DescriptorRoom& room);

}  // namespace orna::tool

#endif

/*
 * Measures how many descriptors the process may open and has open, and turns that into a number of
 * conversions to run at once.
 */
#include "descriptor_budget.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <limits>

namespace orna::tool {

DescriptorRoom descriptorRoom() {
    DescriptorRoom room;
    rlimit limit{};
    // A limit that cannot be read counts as unlimited.
    room.limit = ::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
                     ? std::numeric_limits<std::uint64_t>::max()
                     : static_cast<std::uint64_t>(limit.rlim_cur);
    // The listing's own descriptor is not counted; without /proc, the three standard ones.
    room.open = 3;
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        int entries = 0;
        while (const dirent* entry = ::readdir(listing))
            if (entry->d_name[0] != '.') ++entries;
        ::closedir(listing);
        room.open = std::max(entries - 1, 0);
    }
    return room;
}

int conversionsWithin(int wanted, const DescriptorRoom& room) {
    const std::uint64_t taken = static_cast<std::uint64_t>(std::max(room.open, 0)) + kSpareDescriptors;
    // The values are unsigned, so subtracting without the test could wrap.
    const std::uint64_t free = room.limit > taken ? room.limit - taken : 0;
    const std::uint64_t fit = free / kDescriptorsPerConversion;
    // With limit 64 and 10 open, 46 are free and 15 fit.
    return static_cast<int>(std::clamp<std::uint64_t>(fit, 1, static_cast<std::uint64_t>(std::max(wanted, 1))));
}

}  // namespace orna::tool

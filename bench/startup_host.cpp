// A host that only reads: one capture set opened through the shared library,
// with what the process holds at the start of main and after the read.
// Built by startup_bench.sh against each library it compares.
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "ORNA_TOOL_PCL.h"

namespace {

// Shared objects mapped into the process, and its resident memory in KiB.
void report(const char* when) {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> objects;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            objects.insert(line.substr(slash));
    }
    std::ifstream status("/proc/self/status");
    long rss = -1;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) rss = std::stol(line.substr(6));
    std::fprintf(stderr, "%s objects %zu rss_kib %ld\n", when, objects.size(), rss);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    report("start");
    TORVEN_PCL::OpenOptions options;
    options.silent = true;
    const TORVEN_PCL::PointCloudWrapper set = TORVEN_PCL::PointCloudWrapper::open(argv[1], options);
    if (set.layerCount() != 1 || set.layerPoints(0) != 1000) return 1;
    report("read");
    return 0;
}

// Pieces every benchmark of bench/ needs: a table stream apart from the
// library's messages, size lists, medians, and peak memory measured in a
// child process of the benchmark's own executable.
#ifndef ORNA_BENCH_HARNESS_H
#define ORNA_BENCH_HARNESS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace orna::bench {

// Where the table goes; silenceStdout() moves it off fd 1.
inline std::FILE*& table() {
    static std::FILE* stream = stdout;
    return stream;
}

// The library prints through fd 1: that goes to /dev/null, the table to a
// copy of the original fd 1 (a terminal, or the parent's pipe in a child).
inline void silenceStdout() {
    std::fflush(stdout);
    const int kept = ::dup(1);
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (kept < 0 || devnull < 0) return;
    ::dup2(devnull, 1);
    ::close(devnull);
    if (std::FILE* stream = ::fdopen(kept, "w")) table() = stream;
}

// A "Vm...:" field of /proc/self/status in kB, -1 when missing.
inline long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// "100k,1M,10M" -> {100000, 1000000, 10000000}; items below 1 are dropped.
inline std::vector<std::uint64_t> parseSizes(const std::string& list) {
    std::vector<std::uint64_t> sizes;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = list.substr(start, comma - start);
        char* endp = nullptr;
        double value = std::strtod(item.c_str(), &endp);
        if (endp && (*endp == 'k' || *endp == 'K')) value *= 1e3;
        if (endp && (*endp == 'm' || *endp == 'M')) value *= 1e6;
        if (value >= 1) sizes.push_back(static_cast<std::uint64_t>(value));
        start = comma + 1;
    }
    return sizes;
}

// The flags of the capture-set benchmarks: --points=N (the first of a list),
// --reps=N, --dir=PATH, --no-memory, --keep, and a child's --child=JOB and
// --child-dir=PATH.
struct SetFlags {
    SetFlags(std::uint64_t defaultPoints, int defaultReps, int fewest, std::string defaultDir)
        : points(defaultPoints), reps(defaultReps), fewestReps(fewest), dir(std::move(defaultDir)) {}
    std::uint64_t points;
    int reps;
    int fewestReps;
    std::string dir;
    bool memory = true, keep = false;
    std::string child, childDir;

    // True when `arg` is one of them, taken.
    bool take(const std::string& arg) {
        if (arg.rfind("--points=", 0) == 0) {
            const std::vector<std::uint64_t> sizes = parseSizes(arg.substr(9));
            if (!sizes.empty()) points = sizes[0];
        } else if (arg.rfind("--reps=", 0) == 0) {
            reps = std::max(fewestReps, std::atoi(arg.c_str() + 7));
        } else if (arg.rfind("--dir=", 0) == 0) {
            dir = arg.substr(6);
        } else if (arg == "--no-memory") {
            memory = false;
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg.rfind("--child=", 0) == 0) {
            child = arg.substr(8);
        } else if (arg.rfind("--child-dir=", 0) == 0) {
            childDir = arg.substr(12);
        } else {
            return false;
        }
        return true;
    }
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// `row`'s time divided by `base`'s in the same repetition, where the two run
// side by side and share the machine's load of the moment: the median over the
// repetitions where `base` ran first (the even ones) and that over the others,
// whose geometric mean cancels what running second costs.
inline double pairedRatio(const std::vector<double>& row, const std::vector<double>& base) {
    std::vector<double> ratios[2];
    for (std::size_t i = 0; i < row.size() && i < base.size(); ++i)
        if (base[i] > 0) ratios[i % 2].push_back(row[i] / base[i]);
    if (ratios[1].empty()) return median(ratios[0]);
    return std::sqrt(median(ratios[0]) * median(ratios[1]));
}

// Child side: runs `work` once and prints its peak memory, VmHWM after it
// minus VmRSS just before it, in kB, on the table stream.
template <class Work>
int reportPeakKb(Work&& work) {
    const long before = statusKb("VmRSS:");
    work();
    const long peak = statusKb("VmHWM:");
    std::fprintf(table(), "%ld\n", peak - before);
    std::fflush(table());
    return 0;
}

// Parent side: runs `command` (a child that ends in reportPeakKb) and gives
// its peak in MiB, or -1 when it printed none.
inline double childPeakMiB(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1.0;
    long kb = -1;
    if (std::fscanf(pipe, "%ld", &kb) != 1) kb = -1;
    ::pclose(pipe);
    return kb < 0 ? -1.0 : static_cast<double>(kb) / 1024.0;
}

// The literal references' splitter: every separator ends a token, empty ones count.
inline std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> tokens;
    std::string::size_type start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        if (at == std::string::npos) {
            tokens.push_back(text.substr(start));
            return tokens;
        }
        tokens.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// A path quoted for the shell that popen starts.
inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

// A layer of a capture set: float x, y, z and uchar colours, in ASCII lines
// or binary records, N random points from `seed`.
inline std::string setLayerHeader(std::uint64_t n, bool binary) {
    return std::string("ply\nformat ") + (binary ? "binary_little_endian" : "ascii") + " 1.0\nelement vertex " +
           std::to_string(n) +
           "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green"
           "\nproperty uchar blue\nend_header\n";
}

inline void writeSetLayer(const std::string& path, std::uint64_t n, bool binary, unsigned seed) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    const std::string head = setLayerHeader(n, binary);
    std::fwrite(head.data(), 1, head.size(), f);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
    std::string block;
    for (std::uint64_t i = 0; i < n; ++i) {
        const float xyz[3] = {coordinate(random), coordinate(random), coordinate(random)};
        const unsigned char rgb[3] = {static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                                      static_cast<unsigned char>(random())};
        if (binary) {
            block.append(reinterpret_cast<const char*>(xyz), sizeof xyz);
            block.append(reinterpret_cast<const char*>(rgb), sizeof rgb);
        } else {
            char line[96];
            const int length =
                std::snprintf(line, sizeof line, "%f %f %f %d %d %d 255\n", static_cast<double>(xyz[0]),
                              static_cast<double>(xyz[1]), static_cast<double>(xyz[2]), rgb[0], rgb[1], rgb[2]);
            block.append(line, static_cast<std::size_t>(length));
        }
        if (block.size() > (1u << 20)) {
            std::fwrite(block.data(), 1, block.size(), f);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), f);
    // On disk before any timing: write-back running under the readers skews them.
    std::fflush(f);
    ::fsync(fileno(f));
    std::fclose(f);
}

}  // namespace orna::bench

#endif

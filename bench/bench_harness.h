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
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace benchharness {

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

}  // namespace benchharness

#endif

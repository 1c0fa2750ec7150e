// orna_bench_open: opening a 4-layer capture set (2 ASCII and 2 binary layers
// of N points) against its slowest layer read alone, in the same run.
//
//   orna_bench_open [--points=5M] [--reps=3] [--dir=PATH] [--no-memory] [--keep]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

#include "ORNA_TOOL_PCL.h"
#include "bench_harness.h"

namespace {

using Wrapper = TORVEN_PCL::PointCloudWrapper;
using Clock = std::chrono::steady_clock;

struct Layer {
    const char* name;  // file name inside the set's directory
    bool binary;
};
// The order matters: job "layer2" is entry 2, main() writes entry i with seed 7 + i, and runJob()
// checks layer 3 as the last of the set.
const Layer kLayers[] = {
    {"site.ply", false}, {"site.RGB.ply", true}, {"site.THERMAL.ply", false}, {"site.REFLECTANCE.ply", true}};

// What each job does, by name, so a child process can run one alone.
void runJob(const std::string& job, const std::string& dir) {
    // "layer2" leaves "2" after its first five characters, hence site.THERMAL.ply. A name without
    // a number there makes stoi throw.
    if (job.rfind("layer", 0) == 0) {
        const Layer& layer = kLayers[std::stoi(job.substr(5))];
        // On one thread, as each layer of the sequential opening is read.
        const char* threads = std::getenv("ORNA_THREADS");
        // Copied because setenv may invalidate the pointer that getenv returned.
        const std::string kept = threads ? threads : "";
        ::setenv("ORNA_THREADS", "1", 1);
        Wrapper w;
        w.leerFicheroPLY_PCL((dir + "/" + layer.name).c_str(), true);
        // Put back as found, unset included, or the "parallel" job after it would inherit the
        // single thread.
        if (threads) ::setenv("ORNA_THREADS", kept.c_str(), 1);
        else ::unsetenv("ORNA_THREADS");
        // A read that gave no points ends the process, so a failure is never timed as a fast read.
        if (w.layerPoints(0) <= 0) std::exit(1);
        return;
    }
    TORVEN_PCL::OpenOptions options;
    options.convertPtx = false;
    // Any name other than "sequential" that does not begin with "layer" gets 0 here, "parallel"
    // among them.
    options.threads = job == "sequential" ? 1 : 0;
    const Wrapper w = Wrapper::open((dir + "/site.ply").c_str(), options);
    if (w.layerPoints(3) <= 0) std::exit(1);
}

// The wrapper is a local of runJob(), so the time includes releasing its cloud.
double seconds(const std::string& job, const std::string& dir) {
    const auto start = Clock::now();
    runJob(job, dir);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // 5000000 points and 3 repetitions by default, never fewer than 1 repetition: --reps=0 gives
    // 1.
    orna::bench::SetFlags flags{5000000, 3, 1, std::filesystem::temp_directory_path().string()};
    for (int i = 1; i < argc; ++i)
        if (!flags.take(argv[i])) {
            std::fprintf(stderr,
                         "usage: orna_bench_open [--points=5M] [--reps=3] [--dir=PATH] [--no-memory] [--keep]\n");
            return 2;
        }
    // Every read gets fresh pages for its cloud, as a host's first read does.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Must come before the child branch: the parent scans the child's first output as a number,
    // and library messages on the same pipe would spoil it.
    orna::bench::silenceStdout();
    if (!flags.child.empty()) return orna::bench::reportPeakKb([&] { runJob(flags.child, flags.childDir); });

    char pattern[4096];
    // mkdtemp replaces the six X in place, so the pattern has to be a writable array.
    std::snprintf(pattern, sizeof pattern, "%s/orna-bench-open-XXXXXX", flags.dir.c_str());
    if (!::mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    for (unsigned i = 0; i < 4; ++i)
        orna::bench::writeSetLayer(dir + "/" + kLayers[i].name, flags.points, kLayers[i].binary, 7 + i);

    const std::vector<std::string> jobs = {"layer0", "layer1", "layer2", "layer3", "sequential", "parallel"};
    std::vector<std::vector<double>> times(jobs.size());
    for (const std::string& job : jobs) seconds(job, dir);  // page cache warm for every file
    // Each repetition runs every job once, so a slow spell of the machine is spread over the jobs
    // instead of falling on one.
    for (int r = 0; r < flags.reps; ++r)
        for (std::size_t j = 0; j < jobs.size(); ++j) times[j].push_back(seconds(jobs[j], dir));

    std::FILE* out = orna::bench::table();
    std::fprintf(out,
                 "capture set of 4 layers x %llu points (2 ASCII, 2 binary), %d repetitions, %u hardware threads\n",
                 static_cast<unsigned long long>(flags.points), flags.reps, std::thread::hardware_concurrency());
    double slowest = 0.0;
    // The first four jobs are the single layers; the slowest is the largest of their minimum
    // times.
    for (std::size_t j = 0; j < 4; ++j)
        slowest = std::max(slowest, *std::min_element(times[j].begin(), times[j].end()));
    std::fprintf(out, "%-12s %10s %10s %12s %10s\n", "job", "min s", "median s", "/ slowest", "peak MiB");
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const double best = *std::min_element(times[j].begin(), times[j].end());
        // Stays -1 with --no-memory, and also when the child printed no number.
        double peak = -1.0;
        if (flags.memory)
            peak = orna::bench::childPeakMiB(orna::bench::shellQuoted(argv[0]) + " --child=" + jobs[j] +
                                             " --child-dir=" + orna::bench::shellQuoted(dir));
        std::fprintf(out, "%-12s %10.3f %10.3f %12.2f %10.1f\n", jobs[j].c_str(), best, orna::bench::median(times[j]),
                     best / slowest, peak);
    }
    // Entry 5 is "parallel". With a slowest layer of 2.0 s the limit is 2.6 s, so 2.5 s prints
    // 1.25 x and "met".
    const double parallel = *std::min_element(times[5].begin(), times[5].end());
    std::fprintf(out, "target: parallel opening at most 1.3 x the slowest layer: %.2f x, %s\n", parallel / slowest,
                 parallel <= 1.3 * slowest ? "met" : "MISSED");
    std::fflush(out);
    // The children read these files too, so they can go only after the table is complete.
    if (!flags.keep) std::filesystem::remove_all(dir);
    return 0;
}

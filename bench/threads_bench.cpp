// Reading on many threads against the same build on one, in the same run:
// one ASCII layer, one binary layer, a capture set of four layers, and the
// `orna open` process against a host that only constructs the object.
//
//   orna_bench_threads [--points=10M] [--reps=5] [--dir=PATH] [--no-memory] [--keep]
//
// The thread count is the library's default: the hardware threads the
// process may run on (taskset -c 0,1 makes it 2).
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "ORNA_TOOL_PCL.h"
#include "bench_harness.h"

extern char** environ;

namespace {

using Wrapper = TORVEN_PCL::PointCloudWrapper;
using Clock = std::chrono::steady_clock;

struct LayerFile {
    const char* name;
    bool binary;
};
// Two ASCII layers and two binary ones.
const LayerFile kSet[] = {
    {"site.ply", false}, {"site.RGB.ply", true}, {"site.THERMAL.ply", false}, {"site.REFLECTANCE.ply", true}};

// ---------------------------------------------------------------- jobs

struct Job {
    const char* name;  // "ascii", "binary", "set", "open"
    bool threaded;     // the default threads; else one, or (open) the bare constructor
};

void setThreads(bool threaded) {
    if (threaded) ::unsetenv("ORNA_THREADS");
    else ::setenv("ORNA_THREADS", "1", 1);
}

void readOne(const std::string& path) {
    Wrapper w;
    if (w.leerFicheroPLY_PCL(path.c_str(), false) <= 0) std::exit(1);
}

void openSet(const std::string& dir, bool threaded) {
    TORVEN_PCL::OpenOptions options;
    options.convertPtx = false;
    options.threads = threaded ? 0 : 1;
    const Wrapper w = Wrapper::open((dir + "/site.ply").c_str(), options);
    if (w.layerPoints(3) <= 0) std::exit(1);
}

// A whole process, its output to /dev/null; its wall time in seconds.
double processSeconds(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
    int status = 0;
    ::waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return seconds;
}

struct Context {
    std::string self;
    std::string dir;
};

// The job once, in this process (or, for open, in a child of its own).
double runJob(const Job& job, const Context& c) {
    setThreads(job.threaded);
    const std::string job0 = job.name;
    if (job0 == "open") {
        ::unsetenv("ORNA_THREADS");
        if (job.threaded) return processSeconds({ORNA_TOOL, "open", c.dir + "/site.ply"});
        return processSeconds({c.self, "--child-construct=" + c.dir + "/site.ply"});
    }
    const auto start = Clock::now();
    if (job0 == "ascii") readOne(c.dir + "/site.ply");
    else if (job0 == "binary") readOne(c.dir + "/site.RGB.ply");
    else openSet(c.dir, job.threaded);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

unsigned usableThreads() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
    orna::bench::SetFlags flags{10000000, 5, 2, std::filesystem::temp_directory_path().string()};
    std::string construct;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (flags.take(arg)) continue;
        if (arg.rfind("--child-construct=", 0) == 0) {
            construct = arg.substr(18);
            continue;
        }
        std::fprintf(stderr,
                     "usage: orna_bench_threads [--points=10M] [--reps=5] [--dir=PATH] [--no-memory] [--keep]\n");
        return 2;
    }
    // Every read gets fresh pages for its cloud, as a host's first read does.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    if (!construct.empty()) {
        // The bare constructor: a host that opens the set and does nothing else.
        Wrapper w(construct.c_str());
        return w.nmodos() > 0 ? 0 : 1;
    }
    orna::bench::silenceStdout();
    Context context{std::filesystem::read_symlink("/proc/self/exe").string(), flags.childDir};
    const Job kJobs[] = {{"ascii", false}, {"ascii", true}, {"binary", false}, {"binary", true},
                         {"set", false},   {"set", true},   {"open", false},   {"open", true}};
    if (!flags.child.empty()) {
        for (const Job& job : kJobs)
            if (flags.child == std::string(job.name) + (job.threaded ? "-threads" : "-one"))
                return orna::bench::reportPeakKb([&] { runJob(job, context); });
        return 2;
    }

    char pattern[4096];
    std::snprintf(pattern, sizeof pattern, "%s/orna-bench-threads-XXXXXX", flags.dir.c_str());
    if (!::mkdtemp(pattern)) return 1;
    context.dir = pattern;
    std::FILE* out = orna::bench::table();
    std::fprintf(out, "writing 4 layers of %llu points...\n", static_cast<unsigned long long>(flags.points));
    std::fflush(out);
    for (unsigned i = 0; i < 4; ++i)
        orna::bench::writeSetLayer(context.dir + "/" + kSet[i].name, flags.points, kSet[i].binary, 7 + i);

    const unsigned threads = usableThreads();
    constexpr std::size_t kJobCount = sizeof kJobs / sizeof *kJobs;
    for (const Job& job : kJobs) runJob(job, context);  // the page cache warm for every file
    // Each pair's two runs side by side, the threaded one first on every other repetition.
    std::vector<std::vector<double>> times(kJobCount);
    for (int r = 0; r < flags.reps; ++r)
        for (std::size_t j = 0; j < kJobCount; j += 2)
            for (const std::size_t k : {j + (r % 2), j + 1 - (r % 2)}) times[k].push_back(runJob(kJobs[k], context));

    std::fprintf(out,
                 "\n%llu points a layer, %d repetitions, %u threads (the hardware threads this process may run on; "
                 "%u in the machine)\n",
                 static_cast<unsigned long long>(flags.points), flags.reps, threads,
                 std::thread::hardware_concurrency());
    std::fprintf(out, "%-8s %-12s %10s %10s %10s\n", "case", "threads", "min s", "median s", "peak MiB");
    std::vector<double> peaks(kJobCount, -1.0);
    for (std::size_t j = 0; j < kJobCount; ++j) {
        const Job& job = kJobs[j];
        const std::string name = std::string(job.name) + (job.threaded ? "-threads" : "-one");
        if (flags.memory && std::string(job.name) != "open")
            peaks[j] = orna::bench::childPeakMiB(orna::bench::shellQuoted(context.self) + " --child=" + name +
                                                 " --child-dir=" + orna::bench::shellQuoted(context.dir));
        const char* how = std::string(job.name) == "open" ? (job.threaded ? "orna open" : "constructor")
                                                          : (job.threaded ? "default" : "1");
        std::fprintf(out, "%-8s %-12s %10.3f %10.3f %10.1f\n", job.name, how,
                     *std::min_element(times[j].begin(), times[j].end()), orna::bench::median(times[j]), peaks[j]);
    }

    // Targets: with 8 threads or more, the speed-ups; on 2 cores or fewer, no
    // case slower than one thread by more than 5%; `orna open` within 1.1 x
    // the bare constructor and flags.memory as on one thread, on any machine.
    const bool many = threads >= 8, few = threads <= 2;
    const double limits[3] = {many  ? 0.3
                              : few ? 1.05
                                    : 1.0,
                              many  ? 0.5
                              : few ? 1.05
                                    : 1.0,
                              many  ? 0.5
                              : few ? 1.05
                                    : 1.0};
    bool pass = true;
    std::fprintf(out, "\nratios (paired: the geometric mean of the median ratio in each order of the pair):\n");
    for (std::size_t j = 0; j < kJobCount; j += 2) {
        const double ratio = orna::bench::pairedRatio(times[j + 1], times[j]);
        const bool open = std::string(kJobs[j].name) == "open";
        const double limit = open ? 1.1 : limits[j / 2];
        const bool judged = open || many || few;
        const bool ok = ratio <= limit;
        if (judged) pass = pass && ok;
        std::fprintf(out, "  %-7s %s: %.3f", kJobs[j].name, open ? "orna open / constructor" : "threads / one", ratio);
        if (judged) std::fprintf(out, " (<= %.2f %s)", limit, ok ? "ok" : "MISSED");
        if (peaks[j] > 0 && peaks[j + 1] > 0) {
            // The data itself: 32 bytes a point of every layer read.
            const double layers = std::string(kJobs[j].name) == "set" ? 4.0 : 1.0;
            const double data = 32.0 * static_cast<double>(flags.points) * layers / (1024.0 * 1024.0);
            // Beside the layer, the chunks in flight: a few of them a thread (about 0.6 MiB).
            const double allowance = 1.0 * threads;
            const bool flat = peaks[j + 1] <= peaks[j] + allowance;
            pass = pass && flat;
            std::fprintf(out,
                         "; peak %.3f x the data on one thread, %.3f on %u, +%.1f MiB (<= one thread's + 1 MiB a "
                         "thread: %s)",
                         peaks[j] / data, peaks[j + 1] / data, threads, peaks[j + 1] - peaks[j],
                         flat ? "ok" : "MISSED");
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "%s\n", pass ? "ALL TARGETS MET" : "SOME TARGETS MISSED");
    std::fflush(out);
    if (!flags.keep) std::filesystem::remove_all(context.dir);
    else std::fprintf(out, "files kept in %s\n", context.dir.c_str());
    return 0;
}

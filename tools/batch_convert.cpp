/*
 * Converts PTX scans to PLY files, several at once where the limits allow, and ends with a summary
 * and an exit status. The operands become a list of jobs, each job is checked before any
 * conversion starts, and the sound ones are handed to worker threads by an atomic counter. The job
 * list is neither grown nor reordered once the workers run, so each worker writes to its own job
 * without a lock and the summary reads them after the join. The stop flag is shared by the
 * workers: once a result line cannot be written, no further scan is begun.
 */
#include "batch_convert.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ORNA_TOOL_PCL.h"
#include "descriptor_budget.h"
#include "escaping.h"
#include "exit_codes.h"
#include "library_output.h"
#include "platform/parallel_steps.h"
#include "signal_cleanup.h"
#include "tool_files.h"
#include "tool_output.h"

namespace orna::tool {
namespace {

using Wrapper = TORVEN_PCL::PointCloudWrapper;

struct Job {
    std::string scan;
    std::string output;
    std::string problem;  // found before the conversion; the job is then not run
    // Stays 0 when the file's status cannot be read; such a job counts as a short scan and reports
    // no tenths.
    std::uint64_t bytes = 0;
    int lastTenth = 0;  // the last tenth of the conversion reported
    // Set only after the library reports success, so a job refused beforehand, stopped or ended by
    // an exception counts as not converted.
    bool ok = false;
};

// Every input a file, each directory replaced by the *.ptx files it holds (any
// letter case), in name order; a file named twice, by any path, is converted once.
std::vector<Job> jobsOf(const std::vector<std::string>& inputs) {
    std::vector<Job> jobs;
    std::vector<std::pair<dev_t, ino_t>> seen;
    const auto add = [&](const std::string& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            // Device and inode identify the file itself, so a symbolic link, a hard link or
            // another spelling of the path is recognised as the same scan.
            const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
            if (std::find(seen.begin(), seen.end(), id) != seen.end()) return;
            seen.push_back(id);
        }
        // A path whose status cannot be read still becomes a job, so that it is checked and
        // reported later instead of vanishing from the totals.
        Job job;
        job.scan = path;
        job.bytes = static_cast<std::uint64_t>(info.st_size);
        jobs.push_back(job);
    };
    for (const std::string& input : inputs) {
        std::error_code error;
        if (!std::filesystem::is_directory(input, error)) {
            add(input);
            continue;
        }
        std::vector<std::string> scans;
        for (const auto& entry : std::filesystem::directory_iterator(input, error)) {
            std::error_code ignored;
            // Only the directory's own entries are looked at, not those of its subdirectories, and
            // a subdirectory that happens to be named like a scan is passed over.
            if (!entry.is_directory(ignored) && endsWithNoCase(entry.path().filename().string(), ".ptx"))
                scans.push_back(entry.path().string());
        }
        // Directory iteration has no defined order; sorting makes the order of the jobs
        // repeatable.
        std::sort(scans.begin(), scans.end());
        if (error) {
            // A job that carries only a problem keeps the directory in the totals and in the list
            // of failures, so the exit status reflects it.
            Job job;
            job.scan = input;
            job.problem = inQuotes(input) + " cannot be listed: " + error.message();
            jobs.push_back(job);
        } else if (scans.empty()) {
            Job job;
            job.scan = input;
            job.problem = "the directory " + inQuotes(input) + " holds no *.ptx scan";
            jobs.push_back(job);
        }
        for (const std::string& scan : scans) add(scan);
    }
    return jobs;
}

// keepMissing wins if both flags are set; with neither, the points are dropped only for registered
// output.
TORVEN_PCL::NoReturnPolicy noReturnsAskedFor(const CommandLine& c) {
    if (c.keepMissing) return TORVEN_PCL::NoReturnPolicy::keep;
    return c.dropMissing ? TORVEN_PCL::NoReturnPolicy::drop : TORVEN_PCL::NoReturnPolicy::dropWhenRegistered;
}

std::string colouring(const CommandLine& c) {
    std::string text = c.rgb ? "coloured by the scan's RGB values" : "coloured by intensity";
    if (c.allScans) text += ", every scan";
    if (c.registered) text += ", in world coordinates";
    // The treatment of no-return points is named only where a flag departs from the default:
    // keeping them when registered, dropping them when not.
    if (c.registered ? c.keepMissing : c.dropMissing)
        text += c.keepMissing ? ", no-return points kept" : ", no-return points dropped";
    return text;
}

std::string count(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void reportTenths(double fraction, void* context) {
    Job& job = *static_cast<Job*>(context);
    // Rounds down, so 0.37 gives tenth 3 and is reported as 30%. A tenth is printed once, and one
    // that is jumped over is not made up for. The tenth 10 is left out, since the outcome line
    // follows it.
    const int tenth = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 10.0);
    if (tenth <= job.lastTenth || tenth >= 10) return;
    job.lastTenth = tenth;
    progress("%s: %d%%", inQuotes(job.scan).c_str(), tenth * 10);
}

// Once standard output fails (closed, a pipe nobody reads, a full disk), the
// run stops: no scan starts, the outputs under way are never completed and
// their temporary files go, and the summary says what was converted.
class Stop {
public:
    void now() {
        // The flag goes up before the outputs are discarded: a conversion that fails because of
        // the discard then finds the stop requested and does not report a failure of its own.
        requested_.store(true);
        Wrapper::discardPartialOutputs();
    }
    bool requested() const { return requested_.load() || brokenPipeSignalled(); }

private:
    std::atomic<bool> requested_{false};
};

// `threads`: for the one conversion (0: the library's default).
void convertOne(const CommandLine& c, Job& job, bool messagesAsTheyCome, Stop& stop, int threads) {
    progress("converting %s (%.1f MB) into %s, %s", inQuotes(job.scan).c_str(), static_cast<double>(job.bytes) / 1e6,
             inQuotes(job.output).c_str(), colouring(c).c_str());
    if (c.rgb) {
        const int tokens = ptxPointTokens(job.scan);
        if (tokens != 6 && tokens != 7)
            warning("%s has no RGB columns; its points are coloured by intensity", inQuotes(job.scan).c_str());
    }
    TORVEN_PCL::ConvertOptions options;
    options.intensityColour = !c.rgb;
    options.allScans = c.allScans;
    options.registered = c.registered;
    options.noReturns = noReturnsAskedFor(c);
    options.output = job.output.c_str();
    options.threads = threads;
    // The callback gets a pointer to the job itself, which stays valid because the job list does
    // not change while conversions run.
    if (job.bytes >= kLongScanBytes) {
        options.progress = reportTenths;
        options.context = &job;
    }
    TORVEN_PCL::ConvertResult outcome;
    {
        using Mode = LibraryMessages::Mode;
        // Messages appear as they come only when a single conversion runs; with several at once
        // they are held back and printed whole, so that lines of different scans do not mix.
        LibraryMessages messages(quiet() ? Mode::hidden : messagesAsTheyCome ? Mode::shown : Mode::kept);
        try {
            outcome = Wrapper::convertScan(job.scan.c_str(), options);
        } catch (const std::bad_alloc&) {
            outcome.error = "out of memory";
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        printKept(messages.text());
    }
    if (!outcome.ok) {
        if (stop.requested()) return;  // discarded: the summary names it
        failure("cannot convert %s: %s", inQuotes(job.scan).c_str(),
                outcome.error.empty() ? "nothing was written" : printable(outcome.error).c_str());
        return;
    }
    // Set before the result line is written: the output exists by now, so the scan counts as
    // converted even if standard output fails below.
    job.ok = true;
    if (outcome.rewrittenInPlace)
        warning("%s was rewritten in place: its directory does not allow a new file beside it",
                inQuotes(job.output).c_str());
    const long long written = outcome.writtenPoints, dropped = outcome.droppedPoints;
    // Every declared point should be either written or dropped. With 1000 declared, 950 written
    // and 30 dropped, the warning says that the scan holds 980.
    if (written + dropped != outcome.declaredPoints)
        warning(
            "%s declares %lld points but holds %lld: %s has %lld vertices; the scan is cut off, or its counts "
            "are wrong",
            inQuotes(job.scan).c_str(), static_cast<long long>(outcome.declaredPoints), written + dropped,
            inQuotes(job.output).c_str(), written);
    if (outcome.scans < outcome.scansInFile)
        warning("%s holds %s, converted %d: --all-scans converts all", inQuotes(job.scan).c_str(),
                count(outcome.scansInFile, "scan", "scans").c_str(), outcome.scans);
    std::string line = printable(job.output) + ": " + count(written, "vertex", "vertices");
    if (c.allScans) line += ", from " + count(outcome.scans, "scan", "scans");
    if (dropped > 0) line += "; " + count(dropped, "no-return point", "no-return points") + " dropped";
    if (!result("%s", line.c_str())) stop.now();
}

// False when either path cannot be examined, which is the ordinary case of an output that does not
// exist yet.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat x {
    }, y{};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

}  // namespace

int convertCommand(const CommandLine& c) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<Job> jobs = jobsOf(c.operands);
    if (c.hasOutput) {
        std::error_code error;
        if (std::filesystem::is_directory(c.operands[0], error)) {
            failure("-o names the output of a single scan, and %s is a directory", inQuotes(c.operands[0]).c_str());
            std::fputs("Try 'orna --help'.\n", stderr);
            return kUsageError;
        }
    }
    for (Job& job : jobs) {
        if (!job.problem.empty()) continue;
        job.problem = ptxFileProblem(job.scan);
        // The default name appends to the full scan name, so a.ptx becomes a.ptx.ply beside it.
        job.output = c.hasOutput ? c.output : job.scan + ".ply";
        if (!job.problem.empty()) continue;
        if (c.hasOutput) job.problem = outputFileProblem(job.output);
        if (job.problem.empty() && sameFile(job.scan, job.output))
            job.problem = "the output " + inQuotes(job.output) + " is the scan itself";
    }

    // Indices into jobs, not copies, so that results land in the list the summary reads. Jobs with
    // a problem are reported here, in input order, before any conversion begins.
    std::vector<std::size_t> runnable;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].problem.empty()) runnable.push_back(i);
        else failure("cannot convert: %s", jobs[i].problem.c_str());

    // The library's own count: ORNA_THREADS, else the hardware threads this process may run on.
    const unsigned hardware = ornapcl::stepThreads(std::numeric_limits<std::size_t>::max(), 0);
    // No more threads than scans to convert, and at least 1 even when nothing is runnable. With 16
    // hardware threads, no -j and 3 scans, this gives 3.
    unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
        c.jobs > 0 ? static_cast<unsigned>(c.jobs) : hardware, std::max<std::size_t>(runnable.size(), 1)));
    // More at once than the limit of open files allows would fail scans that convert one by one.
    const DescriptorRoom room = descriptorRoom();
    if (const int fit = conversionsWithin(static_cast<int>(threads), room); static_cast<unsigned>(fit) < threads) {
        const std::string asked = c.jobs > 0 ? "-j " + std::to_string(c.jobs)
                                             : "one conversion per thread (" + std::to_string(hardware) + ")";
        warning("%s: the limit of %llu open files (ulimit -n) leaves room for %d %s at once", asked.c_str(),
                static_cast<unsigned long long>(room.limit), fit, fit == 1 ? "conversion" : "conversions");
        threads = static_cast<unsigned>(fit);
    }
    // Scans converted at once share those threads; one alone takes them all.
    const int threadsEach = threads > 1 ? static_cast<int>(std::max(1u, hardware / threads)) : 0;
    Stop stop;
    std::atomic<std::size_t> next{0};
    const auto work = [&](bool messagesAsTheyCome) {
        // The atomic increment gives each index to one worker only. A stop is noticed between
        // scans, so a worker finishes or abandons its current one first.
        for (std::size_t k = next++; k < runnable.size() && !stop.requested(); k = next++) {
            Job& job = jobs[runnable[k]];
            // An exception that left a thread's function would end the whole process; caught here,
            // it costs only this scan and the worker goes on to the next.
            try {
                convertOne(c, job, messagesAsTheyCome, stop, threadsEach);
            } catch (const std::bad_alloc&) {
                failure("cannot convert %s: out of memory", inQuotes(job.scan).c_str());
            } catch (const std::exception& error) {
                failure("cannot convert %s: %s", inQuotes(job.scan).c_str(), printable(error.what()).c_str());
            }
        }
    };
    if (threads <= 1) {
        work(true);
    } else {
        // Each conversion's library messages are printed in one piece when it ends.
        std::vector<std::thread> pool;
        try {
            for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, false);
        } catch (const std::system_error&) {
            // Fewer threads than asked for: those started take every scan, or this one does.
            if (pool.empty()) work(true);
        }
        // The workers hold references to locals of this function, and destroying a thread that is
        // still joinable terminates the process, so all are joined before the results are read.
        for (std::thread& thread : pool) thread.join();
    }

    std::string failed;
    int converted = 0;
    for (const Job& job : jobs) {
        if (job.ok) ++converted;
        else failed += (failed.empty() ? "" : ", ") + inQuotes(job.scan);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int total = static_cast<int>(jobs.size());
    if (stop.requested()) {
        // A broken pipe may be known only from its signal; it is passed on as EPIPE before the
        // cause is taken for the message.
        if (brokenPipeSignalled()) resultsCannotBeWritten(EPIPE);
        const std::string cause = takeStandardOutputProblem();
        failure("%s; stopped after converting %d of %d %s%s", cause.c_str(), converted, total,
                total == 1 ? "scan" : "scans", failed.empty() ? "" : ("; not converted: " + failed).c_str());
        return kFileError;
    }
    progress("converted %d of %d %s in %.1f s%s", converted, total, total == 1 ? "scan" : "scans", seconds,
             failed.empty() ? "" : ("; failed: " + failed).c_str());
    return failed.empty() ? kSuccess : kFileError;
}

}  // namespace orna::tool

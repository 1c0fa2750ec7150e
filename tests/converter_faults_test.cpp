// The converter and its output file under faults, each case in a child
// process: inputs that change between the passes, hostile counts, places that
// cannot be written, links, modes, names near PATH_MAX, FIFOs, a full disk,
// and kills at several points of a large conversion. Whatever happens, no
// temporary file remains and an earlier output is either kept or replaced by
// a complete one.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "fault_support.h"
#include "platform/output_file.h"
#include "platform/partial_outputs.h"
#include "test_support.h"

namespace {

using orna::test::ChildRun;
using orna::test::cleanConversion;
using orna::test::dropToNobody;
using orna::test::inChild;
using orna::test::kNobody;
using orna::test::ptx;
using orna::test::temporariesUnder;
using orna::test::Wrapper;
using TORVEN_PCL::ConvertOptions;
using TORVEN_PCL::ConvertResult;

const std::vector<std::string> kFourPoints = {"1 1 1 0.1", "2 2 2 0.2", "3 3 3 0.3", "4 4 4 0.4"};

// The files of one case.
struct Scene {
    orna::test::TempDir dir;
    std::string input;     // the scan
    std::string output;    // where its PLY goes
    std::string original;  // the input's text before any fault
};

struct FaultCase {
    const char* name;
    std::string text;               // the input
    const char* earlier;            // an earlier output, or null for none
    void (*prepare)(Scene&);        // in the parent, after the input is written; may be null
    bool (*inChildFirst)(Scene&);   // in the child, before converting (limits, user, mode); may be null
    void (*betweenPasses)(Scene&);  // when the second pass starts; may be null
    bool ok;
    const char* error;    // part of the outcome's error text; "" when ok
    const char* printed;  // part of what the library printed
    enum Output { earlierKept, cleanOutput, noOutput, leftToCheck } expect;
    void (*check)(const Scene&);  // further checks; may be null
    bool allScans = false;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// One conversion in a child; the outcome comes back through a pipe.
struct ChildOutcome {
    int status = -1;
    std::string messages;
    bool ok = false;
    std::string error;
};

ChildOutcome convertInChild(Scene& scene, const FaultCase& c) {
    const ChildRun run = inChild([&](int report) -> int {
        if (c.inChildFirst && !c.inChildFirst(scene)) return 90;
        struct Hook {
            Scene* scene;
            void (*run)(Scene&);
            bool fired;
        } hook{&scene, c.betweenPasses, false};
        ConvertOptions options;
        options.output = scene.output.c_str();
        options.allScans = c.allScans;
        options.context = &hook;
        options.progress = [](double fraction, void* context) {
            Hook& h = *static_cast<Hook*>(context);
            if (fraction == 0.0 && h.run && !h.fired) h.run(*h.scene);
            h.fired = true;
        };
        const ConvertResult r = Wrapper::convertScan(scene.input.c_str(), options);
        const std::string text = (r.ok ? "1" : "0") + r.error;
        return ::write(report, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 91;
    });
    ChildOutcome outcome;
    outcome.status = run.status;
    outcome.messages = run.out;
    outcome.ok = run.report.rfind("1", 0) == 0;
    if (!run.report.empty()) outcome.error = run.report.substr(1);
    return outcome;
}

class ConverterFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ConverterFaults, LoseNothingAndLeaveNothingBehind) {
    const FaultCase& c = GetParam();
    Scene scene;
    scene.input = scene.dir.write("scan.ptx", c.text);
    scene.output = scene.input + ".ply";
    scene.original = c.text;
    if (c.earlier) scene.dir.write("scan.ptx.ply", c.earlier);
    if (c.prepare) c.prepare(scene);
    const std::string clean = cleanConversion(c.text);

    const ChildOutcome outcome = convertInChild(scene, c);
    ASSERT_EQ(outcome.status, 0) << "the child crashed, hung or could not set itself up";
    EXPECT_EQ(outcome.ok, c.ok) << outcome.error;
    EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.messages.find(c.printed), std::string::npos) << outcome.messages;
    switch (c.expect) {
        case FaultCase::earlierKept: EXPECT_EQ(orna::test::readFile(scene.output), c.earlier); break;
        case FaultCase::cleanOutput: EXPECT_EQ(orna::test::readFile(scene.output), clean); break;
        case FaultCase::noOutput:
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(scene.output)));
            break;
        case FaultCase::leftToCheck: break;
    }
    EXPECT_EQ(temporariesUnder(scene.dir.path()), std::vector<std::string>());
    if (c.check) c.check(scene);
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// A directory path of exactly `length` bytes under `base`, made of components
// of at most 200 bytes.
std::string directoryOfLength(const std::string& base, std::size_t length) {
    std::string path = base;
    while (path.size() < length) {
        const std::size_t left = length - path.size() - 1;  // after the next '/'
        // Never leave a remainder of 0 (a component cannot be empty).
        std::size_t part = std::min<std::size_t>(200, left);
        if (left > 200 && left - part < 1) part = left - 1;
        path += "/" + std::string(part, 'd');
        ::mkdir(path.c_str(), 0755);
    }
    return path;
}

// An output path of PATH_MAX - 1 - `shortBy` bytes, its directory made.
void outputNearPathMax(Scene& scene, std::size_t shortBy) {
    const std::string name = "/out.ply";
    const std::size_t total = PATH_MAX - 1 - shortBy;
    scene.output = directoryOfLength(scene.dir.path(), total - name.size()) + name;
}

const FaultCase kFaults[] = {
    {"input_shrinks_between_the_passes", ptx("2", "2", kFourPoints), "earlier", nullptr, nullptr,
     [](Scene& s) { ::truncate(s.input.c_str(), static_cast<off_t>(s.original.size() - 20)); }, false, "changed",
     "\nERROR el fichero de entrada cambio durante la conversion (", FaultCase::earlierKept, nullptr},
    {"cut_off_block_grows_between_the_passes", ptx("10", "10", kFourPoints), "earlier", nullptr, nullptr,
     [](Scene& s) {
         std::FILE* f = std::fopen(s.input.c_str(), "a");
         std::fputs("\n5 5 5 0.5\n6 6 6 0.6", f);
         std::fclose(f);
     },
     false, "changed", "\nERROR el fichero de entrada cambio durante la conversion (", FaultCase::earlierKept, nullptr},
    // Same point lines, one scan more: the layout changed all the same.
    {"scan_appended_between_the_passes_of_all_scans", ptx("2", "2", kFourPoints), "earlier", nullptr, nullptr,
     [](Scene& s) {
         std::FILE* f = std::fopen(s.input.c_str(), "a");
         std::fputs((std::string("\n1\n0") + orna::test::kPtxHeaderRest).c_str(), f);
         std::fclose(f);
     },
     false, "changed", "\nERROR el fichero de entrada cambio durante la conversion (", FaultCase::earlierKept, nullptr,
     true},
    // The file is open once: a file renamed over the path meanwhile is not read.
    {"input_replaced_by_rename_between_the_passes", ptx("2", "2", kFourPoints), "earlier", nullptr, nullptr,
     [](Scene& s) {
         const std::string other = s.dir.write("other.ptx", ptx("1", "1", {"9 9 9 0.9"}));
         std::filesystem::rename(other, s.input);
     },
     true, "", "\n Fichero out: ", FaultCase::cleanOutput, nullptr},
    {"input_replaced_by_a_fifo_between_the_passes", ptx("2", "2", kFourPoints), "earlier", nullptr, nullptr,
     [](Scene& s) {
         const std::string fifo = s.dir.path() + "/pipe";
         ::mkfifo(fifo.c_str(), 0600);
         std::filesystem::rename(fifo, s.input);
     },
     true, "", "\n Fichero out: ", FaultCase::cleanOutput, nullptr},
    {"count_beyond_32_bits_keeps_the_points_present", ptx("65536", "65536", kFourPoints), "earlier", nullptr, nullptr,
     nullptr, true, "", "\n Fichero out: ", FaultCase::cleanOutput,
     [](const Scene& s) {
         const std::string ply = orna::test::readFile(s.output);
         EXPECT_NE(ply.find("\nelement vertex 4\n"), std::string::npos);
         EXPECT_NE(ply.find("\n4.000000 4.000000 4.000000 "), std::string::npos);
     }},
    {"cut_off_block_declares_what_follows", ptx("10", "10", kFourPoints), nullptr, nullptr, nullptr, nullptr, true, "",
     "\n Fichero out: ", FaultCase::cleanOutput,
     [](const Scene& s) { EXPECT_NE(orna::test::readFile(s.output).find("\nelement vertex 4\n"), std::string::npos); }},
    {"read_only_directory", ptx("2", "2", kFourPoints), "earlier",
     [](Scene& s) {
         ::chmod(s.dir.path().c_str(), 0555);
         ::chmod(s.output.c_str(), 0644);
     },
     [](Scene&) { return dropToNobody(); }, nullptr, false, "cannot create",
     "\nERROR no se puede crear el fichero de salida (", FaultCase::earlierKept,
     [](const Scene& s) { ::chmod(s.dir.path().c_str(), 0700); }},
    {"output_directory_missing", ptx("2", "2", kFourPoints), nullptr,
     [](Scene& s) { s.output = s.dir.path() + "/no/such/out.ply"; }, nullptr, nullptr, false, "cannot create",
     "\nERROR no se puede crear el fichero de salida (", FaultCase::noOutput, nullptr},
    {"output_is_a_directory", ptx("2", "2", kFourPoints), nullptr,
     [](Scene& s) { std::filesystem::create_directories(s.output + "/kept"); }, nullptr, nullptr, false, "cannot write",
     "\nERROR no se pudo escribir el fichero de salida (", FaultCase::leftToCheck,
     [](const Scene& s) { EXPECT_TRUE(std::filesystem::is_directory(s.output + "/kept")); }},
    {"disk_full", ptx("2", "2", kFourPoints), "earlier", nullptr,
     [](Scene&) {
         ::signal(SIGXFSZ, SIG_IGN);
         const struct rlimit limit { 100, 100 };
         return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
     },
     nullptr, false, "cannot write", "\nERROR no se pudo escribir el fichero de salida (", FaultCase::earlierKept,
     nullptr},
    {"link_at_the_output_is_replaced_not_followed", ptx("2", "2", kFourPoints), nullptr,
     [](Scene& s) {
         const std::string victim = s.dir.write("victim.txt", "keep me");
         ::symlink(victim.c_str(), s.output.c_str());
     },
     nullptr, nullptr, true, "", "\n Fichero out: ", FaultCase::cleanOutput,
     [](const Scene& s) {
         EXPECT_EQ(orna::test::readFile(s.dir.path() + "/victim.txt"), "keep me");
         EXPECT_TRUE(S_ISREG(modeOf(s.output)));
     }},
    {"dangling_link_at_the_output", ptx("2", "2", kFourPoints), nullptr,
     [](Scene& s) { ::symlink((s.dir.path() + "/nowhere").c_str(), s.output.c_str()); }, nullptr, nullptr, true, "",
     "\n Fichero out: ", FaultCase::cleanOutput,
     [](const Scene& s) { EXPECT_FALSE(std::filesystem::exists(s.dir.path() + "/nowhere")); }},
    {"replaced_output_keeps_mode_and_owner", ptx("2", "2", kFourPoints), "earlier",
     [](Scene& s) {
         ::chmod(s.output.c_str(), 0640);
         if (::geteuid() == 0) ::chown(s.output.c_str(), kNobody, kNobody);
     },
     [](Scene&) {
         ::umask(022);
         return true;
     },
     nullptr, true, "", "\n Fichero out: ", FaultCase::cleanOutput,
     [](const Scene& s) {
         struct stat info {};
         ASSERT_EQ(::stat(s.output.c_str(), &info), 0);
         EXPECT_EQ(info.st_mode & 07777, 0640u);
         EXPECT_EQ(info.st_uid, ::geteuid() == 0 ? kNobody : ::geteuid());
         if (::geteuid() == 0) {
             EXPECT_EQ(info.st_gid, kNobody);
         }
     }},
    {"new_output_takes_the_umask", ptx("2", "2", kFourPoints), nullptr, nullptr,
     [](Scene&) {
         ::umask(027);
         return true;
     },
     nullptr, true, "", "\n Fichero out: ", FaultCase::cleanOutput,
     [](const Scene& s) { EXPECT_EQ(modeOf(s.output) & 07777, 0640u); }},
    {"unwritable_output_mode_is_replaced_all_the_same", ptx("2", "2", kFourPoints), "earlier",
     [](Scene& s) { ::chmod(s.output.c_str(), 0400); }, nullptr, nullptr, true, "",
     "\n Fichero out: ", FaultCase::cleanOutput, [](const Scene& s) { EXPECT_EQ(modeOf(s.output) & 07777, 0400u); }},
    {"output_path_of_path_max_minus_one", ptx("2", "2", kFourPoints), nullptr,
     [](Scene& s) { outputNearPathMax(s, 0); }, nullptr, nullptr, true, "", "\n Fichero out: ", FaultCase::cleanOutput,
     nullptr},
    {"output_path_near_path_max_with_named_temporaries", ptx("2", "2", kFourPoints), nullptr,
     [](Scene& s) { outputNearPathMax(s, 7); },
     [](Scene&) {
         ornapcl::platform::setUnnamedTemporaries(false);
         return true;
     },
     nullptr, true, "", "\n Fichero out: ", FaultCase::cleanOutput, nullptr},
    {"named_temporaries_replace_a_link_too", ptx("2", "2", kFourPoints), nullptr,
     [](Scene& s) { ::symlink(s.dir.write("victim.txt", "keep me").c_str(), s.output.c_str()); },
     [](Scene&) {
         ornapcl::platform::setUnnamedTemporaries(false);
         return true;
     },
     nullptr, true, "", "\n Fichero out: ", FaultCase::cleanOutput,
     [](const Scene& s) { EXPECT_EQ(orna::test::readFile(s.dir.path() + "/victim.txt"), "keep me"); }},
    {"fifo_input_does_not_block", "", "earlier",
     [](Scene& s) {
         std::filesystem::remove(s.input);
         ::mkfifo(s.input.c_str(), 0600);
     },
     nullptr, nullptr, false, "not a regular file", "\n\n=====", FaultCase::earlierKept, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConverterFaults, ::testing::ValuesIn(kFaults), orna::test::caseName);

// ptx2ply's own rule for an input it cannot read: the two opening lines, at
// once, even from a FIFO that nobody writes.
TEST(ConverterFaultsPtx2ply, FifoInputGivesTheOpeningWithoutBlocking) {
    orna::test::TempDir dir;
    const std::string fifo = dir.path() + "/pipe.ptx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ChildRun run = inChild(
        [&](int) {
            Wrapper::ptx2ply(fifo.c_str(), true);
            return 0;
        },
        10);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(orna::test::readFile(fifo + ".ply"), "ply\nformat ascii 1.0\n");
}

// Four processes converting one scan into one output at once: each writes
// its own temporary, the last rename wins, and the winner is whole.
TEST(ConverterFaultsTogether, FourProcessesConvertingOneScanLeaveOneWholeOutput) {
    orna::test::TempDir dir;
    std::string text = ptx("300", "100", {});
    for (int i = 0; i < 30000; ++i) text += "\n" + std::to_string(i) + ".5 1 2 0." + std::to_string(i % 100);
    const std::string scan = dir.write("scan.ptx", text);
    std::vector<orna::test::Child> children;
    for (int k = 0; k < 4; ++k) {
        children.push_back(orna::test::startChild(
            [&](int) {
                const int devnull = ::open("/dev/null", O_WRONLY);
                ::dup2(devnull, 1);
                return Wrapper::convertScan(scan.c_str(), ConvertOptions()).ok ? 0 : 1;
            },
            60));
        ASSERT_GT(children.back().pid, 0);
    }
    for (orna::test::Child& child : children) {
        const ChildRun run = orna::test::finish(child);
        EXPECT_EQ(run.status, 0) << "signal " << run.signal;
    }
    EXPECT_EQ(orna::test::readFile(scan + ".ply"), cleanConversion(text));
    EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>());
}

// ------------------------------------------------------------------ kills

struct KillCase {
    const char* name;
    int signal;
    double at;   // the progress fraction from which the parent sends the signal
    bool named;  // temporaries named from the start
    bool pause;  // the child waits after reporting, so the signal finds it there
    // A file size limit for the child, whose writes then raise SIGXFSZ themselves; 0 for none.
    rlim_t fileSizeLimit = 0;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class ConversionKilled : public ::testing::TestWithParam<KillCase> {
protected:
    static void SetUpTestSuite() {
        scan_ = new std::string(orna::test::largeScan(400000));
        converted_ = new std::string(cleanConversion(*scan_));
    }
    static void TearDownTestSuite() {
        delete scan_;
        delete converted_;
    }
    static std::string* scan_;
    static std::string* converted_;
};
std::string* ConversionKilled::scan_ = nullptr;
std::string* ConversionKilled::converted_ = nullptr;

// What a host's handler of a signal that ends the process does: the
// temporaries go, then the signal ends it as it would have.
void discardAndEnd(int signal) {
    Wrapper::discardPartialOutputs();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

constexpr int kFatalSignals[] = {SIGTERM, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE, SIGXFSZ};

TEST_P(ConversionKilled, LeavesNoTemporaryAndTheOldOutputOrTheWholeNewOne) {
    const KillCase& c = GetParam();
    orna::test::TempDir dir;
    const std::string input = dir.write("big.ptx", *scan_);
    const std::string output = dir.write("big.ptx.ply", "the old output\n");
    orna::test::Child child = orna::test::startChild(
        [&](int report) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            struct sigaction action {};
            action.sa_handler = discardAndEnd;
            ::sigfillset(&action.sa_mask);
            for (const int fatal : kFatalSignals) ::sigaction(fatal, &action, nullptr);
            const struct rlimit noCore { 0, 0 };
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (c.fileSizeLimit > 0) {
                const struct rlimit size { c.fileSizeLimit, c.fileSizeLimit };
                ::setrlimit(RLIMIT_FSIZE, &size);
            }
            if (c.named) ornapcl::platform::setUnnamedTemporaries(false);
            struct Reporter {
                int fd;
                double at;
                bool pause;
            } reporter{report, c.at, c.pause};
            ConvertOptions options;
            options.context = &reporter;
            options.progress = [](double fraction, void* context) {
                const Reporter& r = *static_cast<Reporter*>(context);
                if (::write(r.fd, &fraction, sizeof fraction) != sizeof fraction) ::_exit(93);
                if (r.pause && fraction >= r.at) ::usleep(200000);
            };
            const ConvertResult result = Wrapper::convertScan(input.c_str(), options);
            return result.ok ? 0 : 94;
        },
        60);
    ASSERT_GT(child.pid, 0);
    double fraction = -1.0;
    bool sent = false;
    while (::read(child.report, &fraction, sizeof fraction) == sizeof fraction) {
        if (!sent && fraction >= c.at) {
            ::kill(child.pid, c.signal);
            sent = true;
        }
    }
    const ChildRun run = orna::test::finish(child);
    if (c.fileSizeLimit == 0) {
        ASSERT_TRUE(sent) << "the conversion never reached " << c.at;
    }
    // Ended by the signal, or a conversion that finished before the signal came.
    const bool finished = run.status == 0 && c.signal != SIGKILL && !c.pause && c.fileSizeLimit == 0;
    EXPECT_TRUE(run.signal == c.signal || finished) << "status " << run.status << ", signal " << run.signal;

    EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>());
    const std::string now = orna::test::readFile(output);
    if (c.pause) EXPECT_EQ(now, "the old output\n") << "killed before its commit";
    else EXPECT_TRUE(now == "the old output\n" || now == *converted_) << "partial output, " << now.size() << " bytes";
    EXPECT_EQ(orna::test::readFile(input), *scan_);
}

INSTANTIATE_TEST_SUITE_P(
    Points, ConversionKilled,
    ::testing::Values(KillCase{"sigkill_between_the_passes", SIGKILL, 0.0, false, true},
                      KillCase{"sigkill_at_a_quarter", SIGKILL, 0.25, false, true},
                      KillCase{"sigkill_at_three_quarters", SIGKILL, 0.75, false, true},
                      KillCase{"sigkill_when_complete_before_the_rename", SIGKILL, 1.0, false, true},
                      KillCase{"sigkill_racing_the_writes", SIGKILL, 0.5, false, false},
                      KillCase{"sigkill_racing_the_rename", SIGKILL, 1.0, false, false},
                      KillCase{"sigterm_at_half_unnamed", SIGTERM, 0.5, false, true},
                      KillCase{"sigterm_at_half_named", SIGTERM, 0.5, true, true},
                      KillCase{"sigterm_when_complete_named", SIGTERM, 1.0, true, true},
                      KillCase{"sigterm_racing_the_writes_named", SIGTERM, 0.3, true, false},
                      KillCase{"sigterm_racing_the_rename_named", SIGTERM, 1.0, true, false},
                      KillCase{"sigquit_at_half_named", SIGQUIT, 0.5, true, true},
                      KillCase{"sigusr1_at_half_named", SIGUSR1, 0.5, true, true},
                      KillCase{"sigalrm_at_half_named", SIGALRM, 0.5, true, true},
                      KillCase{"sigpipe_at_half_named", SIGPIPE, 0.5, true, true},
                      KillCase{"sigpipe_when_complete_named", SIGPIPE, 1.0, true, true},
                      KillCase{"sigxfsz_past_the_file_size_limit_named", SIGXFSZ, 2.0, true, false, 4u << 20},
                      KillCase{"sigxfsz_past_the_file_size_limit_unnamed", SIGXFSZ, 2.0, false, false, 4u << 20}),
    orna::test::caseName);

// ------------------------------------------------------------------ threads

// A discard from one thread while others write: every output that exists is
// whole, and no temporary remains. In a child, since a discard is for good.
TEST(Concurrency, DiscardWhileOthersWriteLeavesOnlyWholeFiles) {
    orna::test::TempDir dir;
    constexpr int kThreads = 6, kFiles = 400;
    constexpr std::size_t kSize = 1u << 16;
    const ChildRun run = inChild(
        [&](int report) {
            ornapcl::platform::setUnnamedTemporaries(false);  // names exist for the whole write: the hard case
            std::atomic<int> committed{0};
            std::vector<std::thread> writers;
            for (int t = 0; t < kThreads; ++t)
                writers.emplace_back([&, t] {
                    const std::string content(kSize, static_cast<char>('a' + t));
                    for (int i = 0; i < kFiles; ++i) {
                        ornapcl::platform::ReplacingOutputFile out(dir.path() + "/out-" + std::to_string(t) + "-" +
                                                                   std::to_string(i));
                        if (!out.write(content) || !out.commit()) return;
                        ++committed;
                    }
                });
            while (committed.load() < kThreads) std::this_thread::yield();
            Wrapper::discardPartialOutputs();
            for (std::thread& w : writers) w.join();
            const std::string count = std::to_string(committed.load());
            return ::write(report, count.data(), count.size()) > 0 ? 0 : 1;
        },
        120);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_LT(std::atoi(run.report.c_str()), kThreads * kFiles) << "the discard came after every write";
    EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>());
    int whole = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        const std::string content = orna::test::readFile(entry.path().string());
        EXPECT_TRUE(content == std::string(kSize, static_cast<char>('a' + (name[4] - '0'))))
            << name << ": " << content.size() << " bytes";
        ++whole;
    }
    EXPECT_EQ(std::to_string(whole), run.report);
}

}  // namespace

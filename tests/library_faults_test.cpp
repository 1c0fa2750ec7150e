// The library under faults of its surroundings, each case in a child process
// where a limit, a user or a switch could outlive it: descriptors running
// short while layers are read, replaced outputs that carry an ACL and
// extended attributes, stale temporaries, more outputs at once than a fixed
// table holds, conversions cancelled, null paths, and outputs in directories
// that refuse new files.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "fault_support.h"
#include "platform/file_attributes.h"
#include "platform/output_file.h"
#include "platform/partial_outputs.h"
#include "platform/stale_temporaries.h"
#include "platform/temporary_names.h"
#include "ply_builder.h"
#include "test_support.h"
#include "text/ascii_case.h"

namespace {

using orna::test::Access;
using orna::test::ChildRun;
using orna::test::inChild;
using orna::test::temporariesUnder;
using orna::test::Wrapper;
using TORVEN_PCL::ConvertOptions;
using TORVEN_PCL::ConvertResult;

bool sendAll(int fd, const std::string& text) {
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// What a shell command printed on standard output (the ACL and attribute tools are the oracle).
std::string commandOutput(const std::string& command) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

std::string quotedForShell(const std::string& path) { return "'" + path + "'"; }

// ------------------------------------------------------------ descriptors

constexpr int kCompanions = 30;

// A base file and 30 companions of three points each.
std::string thirtyOneLayers(const orna::test::TempDir& dir) {
    const std::string layer = orna::test::PlyBuilder()
                                  .element("vertex", 3)
                                  .properties(orna::test::kPlyXyz)
                                  .record(1, 2, 3)
                                  .record(4, 5, 6)
                                  .record(7, 8, 9)
                                  .str();
    for (int i = 0; i < kCompanions; ++i) dir.write("s.T" + std::to_string(100 + i) + ".ply", layer);
    return dir.write("s.ply", layer);
}

// The descriptor limit that leaves exactly `spare` descriptors free in this process.
rlim_t limitLeaving(int spare) {
    int free = 0;
    for (int fd = 0;; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && ++free > spare) return static_cast<rlim_t>(fd);
}

struct DescriptorCase {
    const char* name;
    int spare;    // descriptors free for the opening: its test stream takes one
    int threads;  // layers read at once
    bool load;    // every layer loads; else the listing fails, and the base layer says why it is empty
};
void PrintTo(const DescriptorCase& c, std::ostream* os) { *os << c.name; }

class DescriptorsShort : public ::testing::TestWithParam<DescriptorCase> {};

// Layers take turns for the descriptors there are; where there is none for
// them at all, each says why it is empty. Never a layer silently empty.
TEST_P(DescriptorsShort, LayersWaitForADescriptorOrSayWhyTheyAreEmpty) {
    const DescriptorCase& c = GetParam();
    orna::test::TempDir dir;
    const std::string base = thirtyOneLayers(dir);
    // The same opening with descriptors to spare first. It also has UBSan's
    // checks of dynamic types done and remembered before the child starts:
    // each opens a pipe the first time, which a starved child could not.
    std::string loaded;
    {
        orna::test::QuietStdout quiet;
        TORVEN_PCL::OpenOptions options;
        options.threads = c.threads;
        const Wrapper set = Wrapper::open(base.c_str(), options);
        for (int i = 0; set.layerPoints(i) >= 0; ++i) loaded += std::to_string(set.layerPoints(i)) + " ";
    }
    std::string everyLayer;
    for (int i = 0; i <= kCompanions; ++i) everyLayer += "3 ";
    ASSERT_EQ(loaded, everyLayer);
    const ChildRun run = inChild([&](int report) {
        const struct rlimit limit { limitLeaving(c.spare), limitLeaving(c.spare) };
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 90;
        TORVEN_PCL::OpenOptions options;
        options.threads = c.threads;
        const Wrapper set = Wrapper::open(base.c_str(), options);
        std::string points;
        for (int i = 0; set.layerPoints(i) >= 0; ++i) points += std::to_string(set.layerPoints(i)) + " ";
        return sendAll(report, points) ? 0 : 91;
    });
    ASSERT_EQ(run.status, 0) << "signal " << run.signal;
    EXPECT_EQ(run.report, c.load ? loaded : "0 ");
    const std::string reason = "\nERROR no quedan descriptores de fichero para abrir ";
    EXPECT_EQ(run.out.find(reason) != std::string::npos, !c.load) << run.out;
    if (!c.load) {
        EXPECT_NE(run.out.find("\nERROR hFind"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(reason + ornapcl::upperAscii(base) + "\nNo puntos leidos: 0"), std::string::npos)
            << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DescriptorsShort,
                         ::testing::Values(DescriptorCase{"two_for_eight_threads", 3, 8, true},
                                           DescriptorCase{"one_for_eight_threads", 2, 8, true},
                                           DescriptorCase{"two_for_one_thread", 3, 1, true},
                                           DescriptorCase{"none_beside_the_test_stream", 1, 8, false}),
                         orna::test::caseName);

// ------------------------------------------------------- kept attributes

struct AttributeCase {
    const char* name;
    const char* setfacl;  // arguments of setfacl for the earlier output, or null
    bool userAttribute;   // the earlier output carries user.* attributes
    bool named;           // temporaries named from the start (no O_TMPFILE)
};
void PrintTo(const AttributeCase& c, std::ostream* os) { *os << c.name; }

class ReplacedOutput : public ::testing::TestWithParam<AttributeCase> {};

// The oracle is getfacl and getfattr: what they say of the file before the
// conversion, they say after it, and the group bits are those of the ACL.
TEST_P(ReplacedOutput, KeepsItsAclAndUserAttributes) {
    const AttributeCase& c = GetParam();
    orna::test::TempDir dir;
    const std::string scan = dir.write("scan.ptx", orna::test::ptx("2", "1", {"1 1 1 0.1", "2 2 2 0.2"}));
    const std::string output = dir.write("scan.ptx.ply", "earlier");
    ASSERT_EQ(::chmod(output.c_str(), 0640), 0);
    if (c.setfacl && std::system(("setfacl " + std::string(c.setfacl) + " " + quotedForShell(output)).c_str()) != 0)
        GTEST_SKIP() << "this filesystem takes no ACL";
    if (c.userAttribute) {
        const std::string blob(300, '\x01');
        if (::setxattr(output.c_str(), "user.origin", "survey 7", 8, 0) != 0 ||
            ::setxattr(output.c_str(), "user.blob", blob.data(), blob.size(), 0) != 0)
            GTEST_SKIP() << "this filesystem takes no user attributes";
    }
    const std::string acl = commandOutput("getfacl -cp " + quotedForShell(output));
    const std::string attributes = commandOutput("getfattr -d -e hex " + quotedForShell(output));
    struct stat before {};
    ASSERT_EQ(::stat(output.c_str(), &before), 0);

    const ChildRun run = inChild([&](int report) {
        if (c.named) ornapcl::platform::setUnnamedTemporaries(false);
        const ConvertResult r = Wrapper::convertScan(scan.c_str(), ConvertOptions());
        return sendAll(report, r.ok ? "ok" : r.error) ? 0 : 91;
    });
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.report, "ok");
    EXPECT_NE(orna::test::readFile(output), "earlier");
    EXPECT_EQ(commandOutput("getfacl -cp " + quotedForShell(output)), acl);
    EXPECT_EQ(commandOutput("getfattr -d -e hex " + quotedForShell(output)), attributes);
    struct stat after {};
    ASSERT_EQ(::stat(output.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten";
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << "the group bits are the ACL's mask";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacedOutput,
    ::testing::Values(AttributeCase{"acl_entry_for_a_user", "-m u:nobody:rw", false, false},
                      AttributeCase{"acl_mask_narrower_than_an_entry", "-m u:nobody:rwx,g::r--,m::rw-", false, false},
                      AttributeCase{"user_attributes", nullptr, true, false},
                      AttributeCase{"acl_and_attributes_named_temporaries", "-m u:nobody:rw", true, true}),
    orna::test::caseName);

// ------------------------------------------------------ stale temporaries

// The two rules on names: which attributes travel with a replaced file, and
// which names are temporaries of ours.
struct NameRuleCase {
    const char* name;
    bool (*rule)(std::string_view);
    const char* text;
    bool holds;
};
void PrintTo(const NameRuleCase& c, std::ostream* os) { *os << c.name; }

class NameRule : public ::testing::TestWithParam<NameRuleCase> {};

TEST_P(NameRule, HoldsOrNot) { EXPECT_EQ(GetParam().rule(GetParam().text), GetParam().holds); }

using ornapcl::platform::isKeptAttribute;
using ornapcl::platform::isTemporaryName;

INSTANTIATE_TEST_SUITE_P(
    Names, NameRule,
    ::testing::Values(NameRuleCase{"kept_access_acl", isKeptAttribute, "system.posix_acl_access", true},
                      NameRuleCase{"kept_user_attribute", isKeptAttribute, "user.origin", true},
                      NameRuleCase{"not_kept_default_acl", isKeptAttribute, "system.posix_acl_default", false},
                      NameRuleCase{"not_kept_selinux_label", isKeptAttribute, "security.selinux", false},
                      NameRuleCase{"not_kept_trusted", isKeptAttribute, "trusted.x", false},
                      NameRuleCase{"not_kept_bare_user_prefix", isKeptAttribute, "user.", false},
                      NameRuleCase{"not_kept_user_without_dot", isKeptAttribute, "username", false},
                      NameRuleCase{"temporary_of_ours", isTemporaryName, ".orna-tmp-0a1b2c3z", true},
                      NameRuleCase{"temporary_one_letter_short", isTemporaryName, ".orna-tmp-0a1b2c3", false},
                      NameRuleCase{"temporary_one_letter_long", isTemporaryName, ".orna-tmp-0a1b2c3zz", false},
                      NameRuleCase{"temporary_capital_letter", isTemporaryName, ".orna-tmp-0A1b2c3z", false},
                      NameRuleCase{"temporary_other_prefix", isTemporaryName, ".orna-tmp_0a1b2c3z", false},
                      NameRuleCase{"temporary_a_user_file", isTemporaryName, "scan.ptx.ply", false}),
    orna::test::caseName);

TEST(TemporaryName, EveryNameGivenIsOurs) {
    for (int i = 0; i < 1000; ++i) {
        char name[ornapcl::platform::kPartialNameCapacity];
        ornapcl::platform::temporaryName(name);
        ASSERT_TRUE(ornapcl::platform::isTemporaryName(name)) << name;
    }
}

TEST(StaleTemporary, ADayUntouchedIsStale) {
    using ornapcl::platform::isStaleTemporary;
    using ornapcl::platform::kStaleAfterSeconds;
    const std::time_t now = 1700000000;
    EXPECT_TRUE(isStaleTemporary(now - kStaleAfterSeconds, now));
    EXPECT_TRUE(isStaleTemporary(now - 10 * kStaleAfterSeconds, now));
    EXPECT_FALSE(isStaleTemporary(now - kStaleAfterSeconds + 1, now));
    EXPECT_FALSE(isStaleTemporary(now, now));
    EXPECT_FALSE(isStaleTemporary(now + kStaleAfterSeconds, now)) << "a clock set back is no age";
}

struct StaleCase {
    const char* name;
    const char* entry;  // beside the output
    enum Kind { file, link, directory } kind;
    std::time_t age;  // seconds since its last modification (negative: in the future)
    bool removed;
};
void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

class StaleTemporaries : public ::testing::TestWithParam<StaleCase> {};

// A conversion writes an output beside the entry; only a temporary of ours
// that nobody wrote to for a day goes.
TEST_P(StaleTemporaries, GoWhenAnOutputBesideThemIsWritten) {
    const StaleCase& c = GetParam();
    orna::test::TempDir dir;
    const std::string scan = dir.write("scan.ptx", orna::test::ptx("1", "1", {"1 1 1 0.1"}));
    const std::string entry = dir.path() + "/" + c.entry;
    switch (c.kind) {
        case StaleCase::file: dir.write(c.entry, "left by a killed conversion"); break;
        case StaleCase::link: ASSERT_EQ(::symlink(scan.c_str(), entry.c_str()), 0); break;
        case StaleCase::directory: ASSERT_EQ(::mkdir(entry.c_str(), 0755), 0); break;
    }
    const struct timespec times[2] = {{std::time(nullptr) - c.age, 0}, {std::time(nullptr) - c.age, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

    const ChildRun run = inChild([&](int) { return Wrapper::convertScan(scan.c_str(), ConvertOptions()).ok ? 0 : 1; });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(entry)), !c.removed);
    EXPECT_TRUE(std::filesystem::exists(scan)) << "a link's target stays";
}

constexpr std::time_t kDay = 24 * 60 * 60;

INSTANTIATE_TEST_SUITE_P(
    Cases, StaleTemporaries,
    ::testing::Values(StaleCase{"ours_two_days_old", ".orna-tmp-0a1b2c3d", StaleCase::file, 2 * kDay, true},
                      StaleCase{"ours_a_day_old", ".orna-tmp-0a1b2c3d", StaleCase::file, kDay + 60, true},
                      StaleCase{"ours_written_an_hour_ago", ".orna-tmp-0a1b2c3d", StaleCase::file, 3600, false},
                      StaleCase{"ours_dated_in_the_future", ".orna-tmp-0a1b2c3d", StaleCase::file, -2 * kDay, false},
                      StaleCase{"old_link_named_like_ours", ".orna-tmp-0a1b2c3d", StaleCase::link, 2 * kDay, false},
                      StaleCase{"old_directory_named_like_ours", ".orna-tmp-0a1b2c3d", StaleCase::directory, 2 * kDay,
                                false},
                      StaleCase{"old_file_of_another_name", ".orna-tmp-0A1B2C3D", StaleCase::file, 2 * kDay, false},
                      StaleCase{"old_user_file", "notes.txt", StaleCase::file, 2 * kDay, false}),
    orna::test::caseName);

// ------------------------------------------------- many outputs at once

struct ManyCase {
    const char* name;
    bool discard;  // a discard while all are open; else each is committed
};
void PrintTo(const ManyCase& c, std::ostream* os) { *os << c.name; }

class ManyOutputs : public ::testing::TestWithParam<ManyCase> {};

// More outputs open at once than a table of 1024 holds, under a descriptor
// limit that allows them: every one opens, and a discard still finds them all.
TEST_P(ManyOutputs, AsManyAsTheDescriptorLimitAllows) {
    const ManyCase& c = GetParam();
    constexpr int kOutputs = 1100;  // each holds its file and its directory
    orna::test::TempDir dir;
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 2 * kOutputs + 64)
        GTEST_SKIP() << "the hard descriptor limit is " << limit.rlim_max;
    const ChildRun run = inChild(
        [&](int report) {
            const struct rlimit raised { 2 * kOutputs + 64, limit.rlim_max };
            if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) return 90;
            ornapcl::platform::setUnnamedTemporaries(false);  // each holds a name the table must know
            std::vector<std::unique_ptr<ornapcl::platform::ReplacingOutputFile>> outputs;
            int opened = 0;
            for (int i = 0; i < kOutputs; ++i) {
                outputs.push_back(
                    std::make_unique<ornapcl::platform::ReplacingOutputFile>(dir.path() + "/" + std::to_string(i)));
                if (outputs.back()->isOpen() && outputs.back()->write(std::to_string(i))) ++opened;
            }
            if (c.discard) Wrapper::discardPartialOutputs();
            else
                for (auto& output : outputs) output->commit();
            outputs.clear();
            return sendAll(report, std::to_string(opened)) ? 0 : 91;
        },
        60);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.report, std::to_string(kOutputs));
    EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>());
    int whole = 0;
    for (int i = 0; i < kOutputs; ++i)
        if (orna::test::readFile(dir.path() + "/" + std::to_string(i)) == std::to_string(i)) ++whole;
    EXPECT_EQ(whole, c.discard ? 0 : kOutputs);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManyOutputs,
                         ::testing::Values(ManyCase{"all_discarded", true}, ManyCase{"all_committed", false}),
                         orna::test::caseName);

// ------------------------------------------------------------ cancelling

struct CancelCase {
    const char* name;
    double at;  // the progress fraction at which the flag is set; negative: set before the call
};
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class ConversionCancelled : public ::testing::TestWithParam<CancelCase> {
protected:
    static void SetUpTestSuite() { scan_ = new std::string(orna::test::largeScan(400000)); }
    static void TearDownTestSuite() { delete scan_; }
    static std::string* scan_;
};
std::string* ConversionCancelled::scan_ = nullptr;

// The flag stops the conversion before its next report of progress: within
// a block of lines, in either pass; the earlier output stays as it was.
TEST_P(ConversionCancelled, StopsAtOnceAndLeavesTheEarlierOutput) {
    const CancelCase& c = GetParam();
    orna::test::TempDir dir;
    const std::string scan = dir.write("big.ptx", *scan_);
    const std::string output = dir.write("big.ptx.ply", "the earlier output\n");
    struct Watch {
        std::atomic<bool> cancel{false};
        double at;
        std::vector<double> fractions;
    } watch;
    watch.at = c.at;
    watch.cancel = c.at < 0;
    ConvertOptions options;
    options.cancel = &watch.cancel;
    options.context = &watch;
    options.progress = [](double fraction, void* context) {
        Watch& w = *static_cast<Watch*>(context);
        w.fractions.push_back(fraction);
        if (fraction >= w.at) w.cancel = true;
    };
    ConvertResult result;
    const std::string printed =
        orna::test::captureStdout([&] { result = Wrapper::convertScan(scan.c_str(), options); });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "the conversion of '" + scan + "' was cancelled; '" + output + "' was left as it was");
    EXPECT_NE(printed.find("\nERROR conversion cancelada (" + scan + ")"), std::string::npos) << printed;
    EXPECT_EQ(orna::test::readFile(output), "the earlier output\n");
    EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>());
    if (c.at < 0) {
        EXPECT_TRUE(watch.fractions.empty()) << "stopped in the first pass";
    } else {
        ASSERT_FALSE(watch.fractions.empty());
        EXPECT_GE(watch.fractions.back(), c.at);
        EXPECT_EQ(watch.fractions.end() - std::lower_bound(watch.fractions.begin(), watch.fractions.end(), c.at), 1)
            << "no block converted after the flag was set";
    }
}

INSTANTIATE_TEST_SUITE_P(Points, ConversionCancelled,
                         ::testing::Values(CancelCase{"in_the_first_pass", -1.0},
                                           CancelCase{"when_the_second_pass_starts", 0.0}, CancelCase{"at_half", 0.5},
                                           CancelCase{"when_complete", 1.0}),
                         orna::test::caseName);

// ------------------------------------------------------------ null paths

struct NullCase {
    const char* name;
    // Runs the call with the path given; returns what the host can see of its outcome.
    std::string (*call)(const char* path);
    bool likeTheEmptyPath;  // the oracle: a null path behaves as "" does
    const char* printed;    // what it prints, when not compared with the empty path
};
void PrintTo(const NullCase& c, std::ostream* os) { *os << c.name; }

std::string layersOf(const Wrapper& w) {
    std::string text =
        std::to_string(Access::nubes(w).size()) + " layers, opened " + std::to_string(Access::ficheroAbierto(w));
    for (int i = 0; w.layerPoints(i) >= 0; ++i) text += ", " + std::to_string(w.layerPoints(i));
    return text;
}

const NullCase kNullCases[] = {
    {"path_constructor", [](const char* path) { return layersOf(Wrapper(path)); }, true, nullptr},
    {"open", [](const char* path) { return layersOf(Wrapper::open(path)); }, true, nullptr},
    {"open_with_options",
     [](const char* path) {
         TORVEN_PCL::OpenOptions options;
         options.threads = 4;
         return layersOf(Wrapper::open(path, options));
     },
     true, nullptr},
    {"leerFicheroPLY_PCL",
     [](const char* path) {
         Wrapper w;
         const int points = w.leerFicheroPLY_PCL(path, true);
         return std::to_string(points) + "; " + layersOf(w);
     },
     true, nullptr},
    {"ptx2ply", [](const char* path) { return std::to_string(Wrapper::ptx2ply(path, true)); }, false,
     "\n\n==================================================\nERROR no se puede crear el fichero de salida ()"},
    {"convertScan",
     [](const char* path) {
         const ConvertResult r = Wrapper::convertScan(path, ConvertOptions());
         return std::to_string(r.ok) + " " + r.error;
     },
     false, "\n\n=================================================="},
};

class NullPath : public ::testing::TestWithParam<NullCase> {};

// No abort and no crash: the call ends as it does for a path that does not
// open, and writes nothing (ptx2ply's ".ply" of the empty path included).
TEST_P(NullPath, IsAPathThatDoesNotOpen) {
    const NullCase& c = GetParam();
    orna::test::TempDir dir;
    const auto outcome = [&](const char* path) {
        return inChild([&](int report) {
            if (::chdir(dir.path().c_str()) != 0) return 90;
            return sendAll(report, c.call(path)) ? 0 : 91;
        });
    };
    const ChildRun null = outcome(nullptr);
    ASSERT_EQ(null.status, 0) << "signal " << null.signal;
    if (c.likeTheEmptyPath) {
        const ChildRun empty = outcome("");
        EXPECT_EQ(null.out, empty.out);
        EXPECT_EQ(null.report, empty.report);
    } else {
        EXPECT_EQ(null.out, c.printed);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Calls, NullPath, ::testing::ValuesIn(kNullCases), orna::test::caseName);

TEST(NullPath, OutcomesAHostSees) {
    const ChildRun run = inChild([](int report) {
        Wrapper w;
        std::string text = std::to_string(w.leerFicheroPLY_PCL(nullptr, false));
        text += " " + layersOf(w);
        text += " | " + layersOf(Wrapper::open(nullptr));
        text += " | " + Wrapper::convertScan(nullptr, ConvertOptions()).error;
        return sendAll(report, text) ? 0 : 91;
    });
    ASSERT_EQ(run.status, 0) << "signal " << run.signal;
    EXPECT_EQ(run.report, "0 1 layers, opened 0, 0 | 0 layers, opened 0 | no input file given");
    EXPECT_NE(run.out.find("\n\nERROR el fichero no existe ()"), std::string::npos) << run.out;
}

// ------------------------------------------- outputs rewritten in place

struct InPlaceCase {
    const char* name;
    const char* earlier;  // the output before, writable by the converting user
    bool link;            // the output is a link to that file (in the same directory)
    bool ok;
    const char* error;  // part of the error text when it fails
};
void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyDirectory : public ::testing::TestWithParam<InPlaceCase> {};

// Far longer than the new output: what is left of it past the new end must go.
const std::string kLongEarlierOutput = "an earlier output\n" + std::string(4000, '#');

// A directory that refuses new files, with an output the user may write:
// the output is rewritten in place, whole, and the result says so. A link
// there is not followed.
TEST_P(ReadOnlyDirectory, RewritesAWritableOutputInPlace) {
    const InPlaceCase& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to become another user";
    orna::test::TempDir dir;
    const std::string text = orna::test::ptx("2", "2", {"1 1 1 0.1", "2 2 2 0.2", "3 3 3 0.3", "4 4 4 0.4"});
    const std::string scan = dir.write("scan.ptx", text);
    const std::string target = dir.write(c.link ? "elsewhere.ply" : "scan.ptx.ply", c.earlier);
    const std::string output = scan + ".ply";
    if (c.link) {
        ASSERT_EQ(::symlink("elsewhere.ply", output.c_str()), 0);
    }
    ASSERT_EQ(::chown(target.c_str(), orna::test::kNobody, orna::test::kNobody), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    struct stat before {};
    ASSERT_EQ(::lstat(output.c_str(), &before), 0);

    const ChildRun run = inChild([&](int report) {
        if (!orna::test::dropToNobody()) return 90;
        const ConvertResult r = Wrapper::convertScan(scan.c_str(), ConvertOptions());
        return sendAll(report, std::to_string(r.ok) + std::to_string(r.rewrittenInPlace) + r.error) ? 0 : 91;
    });
    ::chmod(dir.path().c_str(), 0700);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.report.substr(0, 2), c.ok ? "11" : "00") << run.report;
    EXPECT_NE(run.report.find(c.error), std::string::npos) << run.report;
    struct stat after {};
    ASSERT_EQ(::lstat(output.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
    EXPECT_EQ(orna::test::readFile(target), c.ok ? orna::test::cleanConversion(text) : c.earlier);
    EXPECT_EQ(temporariesUnder(dir.path()), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlyDirectory,
                         ::testing::Values(InPlaceCase{"earlier_output_longer", kLongEarlierOutput.c_str(), false, true,
                                                       ""},
                                           InPlaceCase{"earlier_output_shorter", "x", false, true, ""},
                                           InPlaceCase{"earlier_output_empty", "", false, true, ""},
                                           InPlaceCase{"link_at_the_output", "keep me", true, false, "cannot create"}),
                         orna::test::caseName);

// ptx2ply, which writes <scan>.ply whatever it is: in place, that name
// linked to the scan itself would overwrite the lines being read.
TEST(ReadOnlyDirectory, OutputLinkedToTheScanIsNotRewritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to become another user";
    orna::test::TempDir dir;
    const std::string text = orna::test::ptx("1", "2", {"1 1 1 0.1", "2 2 2 0.2"});
    const std::string scan = dir.write("scan.ptx", text);
    ASSERT_EQ(::link(scan.c_str(), (scan + ".ply").c_str()), 0);
    ASSERT_EQ(::chown(scan.c_str(), orna::test::kNobody, orna::test::kNobody), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    const ChildRun run = inChild([&](int) {
        if (!orna::test::dropToNobody()) return 90;
        return Wrapper::ptx2ply(scan.c_str(), true);
    });
    ::chmod(dir.path().c_str(), 0700);
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\nERROR no se puede crear el fichero de salida (" + scan + ".ply)"), std::string::npos)
        << run.out;
    EXPECT_EQ(orna::test::readFile(scan), text);
}

}  // namespace

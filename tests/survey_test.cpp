// Survey data kept whole by the library: which scans an opening converts (the
// rule on the times of a scan and its output, and what the host is told), the
// scans a file holds, and the points without a return, on third-party scans
// re-read here line by line.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/conversion_policy.h"
#include "case_name.h"
#include "ply_builder.h"
#include "test_support.h"

namespace {

using orna::test::Wrapper;
using ornapcl::platform::FileTime;
using TORVEN_PCL::ConversionPolicy;
using TORVEN_PCL::ConvertOptions;
using TORVEN_PCL::ConvertResult;
using TORVEN_PCL::NoReturnPolicy;

// ---------------------------------------------------------------------------
// The rule, apart from the file system

struct PolicyCase {
    const char* name;
    ConversionPolicy policy;
    // An empty time stands for a missing output, or for a scan whose time is unknown.
    std::optional<FileTime> scan, output;
    bool converted;
};
void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }

// Seconds and nanoseconds; 500 leaves room for the rows one nanosecond older and newer.
const FileTime kScanTime{1700000000, 500};

class ConversionRule : public ::testing::TestWithParam<PolicyCase> {};

// The rule is called with plain values, so neither the clock nor the precision of a file system
// plays a part.
TEST_P(ConversionRule, ConvertsWhatThePolicyAndTheTimesSay) {
    const PolicyCase& c = GetParam();
    EXPECT_EQ(ornapcl::conversionNeeded(c.policy, c.scan, c.output), c.converted);
}

// Under whenNeeded the seconds are compared first and the nanoseconds just within the same second:
// {1700000001, 0} is newer than {1700000000, 500} although 0 is below 500, so that output is kept.
// Equal times keep it too, while a missing output or an unknown scan time leads to a conversion.
// The cast of 7 makes a value outside the named policies, which must convert nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionRule,
    ::testing::Values(
        PolicyCase{"when_needed_missing_output", ConversionPolicy::whenNeeded, kScanTime, std::nullopt, true},
        PolicyCase{"when_needed_older_by_a_second", ConversionPolicy::whenNeeded, kScanTime, FileTime{1699999999, 500},
                   true},
        PolicyCase{"when_needed_older_by_a_nanosecond", ConversionPolicy::whenNeeded, kScanTime,
                   FileTime{1700000000, 499}, true},
        PolicyCase{"when_needed_older_across_a_second", ConversionPolicy::whenNeeded, FileTime{1700000000, 0},
                   FileTime{1699999999, 999999999}, true},
        PolicyCase{"when_needed_same_time_is_kept", ConversionPolicy::whenNeeded, kScanTime, kScanTime, false},
        PolicyCase{"when_needed_newer_by_a_nanosecond", ConversionPolicy::whenNeeded, kScanTime,
                   FileTime{1700000000, 501}, false},
        PolicyCase{"when_needed_newer_in_seconds_older_in_nanoseconds", ConversionPolicy::whenNeeded, kScanTime,
                   FileTime{1700000001, 0}, false},
        PolicyCase{"when_needed_scan_time_unknown", ConversionPolicy::whenNeeded, std::nullopt, kScanTime, true},
        PolicyCase{"always_newer_output", ConversionPolicy::always, kScanTime, FileTime{1800000000, 0}, true},
        PolicyCase{"never_missing_output", ConversionPolicy::never, kScanTime, std::nullopt, false},
        PolicyCase{"unknown_policy_converts_nothing", static_cast<ConversionPolicy>(7), kScanTime, std::nullopt,
                   false}),
    orna::test::caseName);

// The steps change one options object, so their order counts: the default, then always taking
// effect, then convertPtx overriding that same always.
TEST(OpeningPolicy, ConvertPtxOffMeansNeverWhateverThePolicy) {
    TORVEN_PCL::OpenOptions options;
    EXPECT_EQ(ornapcl::effectivePolicy(options), ConversionPolicy::whenNeeded) << "open()'s default";
    options.conversion = ConversionPolicy::always;
    EXPECT_EQ(ornapcl::effectivePolicy(options), ConversionPolicy::always);
    options.convertPtx = false;
    EXPECT_EQ(ornapcl::effectivePolicy(options), ConversionPolicy::never);
}

// ---------------------------------------------------------------------------
// An opening, as a host sees it

const char* kPtxHeader = "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1";

// Sets access and modification time alike. A failed ASSERT leaves just this helper; the calling
// test is marked as failed but runs on.
void setTime(const std::string& path, const timespec& when) {
    const timespec both[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), both, 0), 0) << path;
}

// ASSERT needs a function that returns void, so this uses EXPECT; after a failed stat the zeroed
// info gives a time of 0.
timespec timeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mtim;
}

// Collects the notices of an opening. The callback is a plain function pointer, so note is static
// and finds its object through context, which must point to a live Told while the opening runs.
struct Told {
    std::vector<std::string> scans;
    static void note(const char* scan, const char*, void* context) {
        static_cast<Told*>(context)->scans.push_back(std::filesystem::path(scan).filename().string());
    }
};

// a.ptx has no output yet, b.ptx one newer than itself (made otherwise, by a
// surveyor), c.ptx one older. Each opening starts from that directory.
class SurveyOpening : public ::testing::Test {
protected:
    // site.ply is the file opened; the scans come into play because they lie in the same
    // directory.
    void SetUp() override {
        orna::test::PlyBuilder base;
        base_ = dir_.write("site.ply", base.element("vertex", 1).properties(orna::test::kPlyXyz).record(1, 2, 3).str());
    }
    // Brings the directory back to its starting state, also after an earlier opening. The times
    // are set last because writing a file renews its modification time.
    void lay() {
        for (const char* scan : {"a.ptx", "b.ptx", "c.ptx"})
            dir_.write(scan, std::string("1\n1") + kPtxHeader + "\n1 2 3 0.5");
        std::filesystem::remove(dir_.path() + "/a.ptx.ply");
        for (const char* output : {"b.ptx.ply", "c.ptx.ply"}) dir_.write(output, own_);
        // Taken from the stored scans and not from the clock, so the 5 seconds either way are
        // measured against the very times the rule compares.
        timespec newer = timeOf(dir_.path() + "/b.ptx"), older = timeOf(dir_.path() + "/c.ptx");
        newer.tv_sec += 5;
        older.tv_sec -= 5;
        setTime(dir_.path() + "/b.ptx.ply", newer);
        setTime(dir_.path() + "/c.ptx.ply", older);
    }
    // The scans told of, and the library's messages.
    std::pair<std::vector<std::string>, std::string> open(TORVEN_PCL::OpenOptions options) {
        // Laid out afresh, so one opening does not see the conversions of another. options is a
        // copy, so the caller's object never holds the pointer to the local told.
        lay();
        Told told;
        options.converting = &Told::note;
        options.context = &told;
        const std::string out = orna::test::captureStdout([&] { Wrapper::open(base_.c_str(), options); });
        return {told.scans, out};
    }
    // own_ holds the point 9 9 9 and a conversion would write the scan's 1 2 3, so the content
    // shows whether the file was replaced.
    bool kept(const char* output) const { return orna::test::readFile(dir_.path() + "/" + output) == own_; }

    orna::test::TempDir dir_;
    std::string base_;
    const std::string own_ =
        orna::test::PlyBuilder().element("vertex", 1).properties(orna::test::kPlyXyz).record(9, 9, 9).str();
};

TEST_F(SurveyOpening, ByDefaultConvertsTheMissingAndTheOlderAndTellsOfThemOnly) {
    const auto [told, out] = open(TORVEN_PCL::OpenOptions());
    EXPECT_EQ(told, (std::vector<std::string>{"a.ptx", "c.ptx"}));
    EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/a.ptx.ply"));
    EXPECT_TRUE(kept("b.ptx.ply"));
    EXPECT_FALSE(kept("c.ptx.ply"));
    // The scan kept is still listed as a scan, with its output named.
    std::string shownDirectory = dir_.path();
    // The messages show the directory in capitals but the file name as it is. The cast is needed
    // because toupper does not accept negative char values.
    for (char& ch : shownDirectory) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_NE(out.find("b.ptx\t-PTX-\n Fichero out al dia, no se convierte: " + shownDirectory + "/b.ptx.ply\n"),
              std::string::npos)
        << out;
    // For c.ptx the banner of the conversion follows the listing at once, in place of the notice
    // that the output is up to date.
    EXPECT_NE(out.find("c.ptx\t-PTX-\n\n=================================================="), std::string::npos);
}

TEST_F(SurveyOpening, AlwaysIsWhatThePathConstructorDoes) {
    TORVEN_PCL::OpenOptions always;
    always.conversion = ConversionPolicy::always;
    const auto [told, out] = open(always);
    EXPECT_EQ(told, (std::vector<std::string>{"a.ptx", "b.ptx", "c.ptx"}));
    EXPECT_FALSE(kept("b.ptx.ply"));
    // The opening above converted all three scans; the constructor must start from the same state
    // for its messages to equal out.
    lay();
    const std::string constructed = orna::test::captureStdout([&] { Wrapper w(base_.c_str()); });
    EXPECT_EQ(constructed, out);
    EXPECT_FALSE(kept("b.ptx.ply")) << "the path constructor converts every scan";
}

TEST_F(SurveyOpening, NeverAndConvertPtxOffTouchNoScan) {
    TORVEN_PCL::OpenOptions never;
    never.conversion = ConversionPolicy::never;
    TORVEN_PCL::OpenOptions off;
    off.convertPtx = false;
    off.conversion = ConversionPolicy::always;
    // The second set asks for always and must still do nothing, since convertPtx is off.
    for (const TORVEN_PCL::OpenOptions& options : {never, off}) {
        const auto [told, out] = open(options);
        EXPECT_TRUE(told.empty());
        EXPECT_EQ(out.find("-PTX-\n"), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/a.ptx.ply"));
        EXPECT_TRUE(kept("b.ptx.ply"));
        EXPECT_TRUE(kept("c.ptx.ply"));
    }
}

// ---------------------------------------------------------------------------
// Scans and points without a return, on files from other writers

// A PTX file walked here on its own terms: ten header lines, columns x rows
// point lines (fewer where the file ends), blank lines between scans.
struct WalkedScan {
    // Parallel lists: lines[k] and noReturn[k] describe the same point, so both grow together.
    std::vector<std::string> lines;
    std::vector<bool> noReturn;  // x, y and z all 0
};

// A count made without the library, to hold its results against. With 2 columns and 3 rows a scan
// takes 10 + 6 = 16 lines, and the search for the next starts after them.
std::vector<WalkedScan> walk(const std::string& path) {
    std::vector<std::string> all;
    std::istringstream in(orna::test::readFile(path));
    for (std::string line; std::getline(in, line);) all.push_back(line);
    std::vector<WalkedScan> scans;
    std::size_t at = 0;
    while (at < all.size()) {
        // CR counts as blank because getline takes off just the newline.
        if (all[at].find_first_not_of(" \r") == std::string::npos) {
            ++at;
            continue;
        }
        if (at + 1 >= all.size()) break;
        const double count = std::atof(all[at].c_str()) * std::atof(all[at + 1].c_str());
        WalkedScan scan;
        // May step past the end of a cut-off file; the loop then adds no points, yet the scan
        // still counts.
        at += 10;
        for (double k = 0; k < count && at < all.size(); ++k, ++at) {
            std::istringstream words(all[at]);
            // Starting from 1 keeps a line that ends before its third number from passing as 0 0
            // 0.
            double x = 1, y = 1, z = 1;
            words >> x >> y >> z;
            scan.lines.push_back(all[at]);
            scan.noReturn.push_back(x == 0 && y == 0 && z == 0);
        }
        scans.push_back(scan);
    }
    return scans;
}

std::vector<std::string> records(const std::string& ply) {
    std::vector<std::string> out;
    // 11 is the length of end_header and its newline; the text must contain that line.
    std::istringstream in(ply.substr(ply.find("end_header\n") + 11));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// options is taken by value because its output member will point into a local string. Calls on the
// same scan share one output path, so the text is read back before the next call replaces it.
std::string convertedText(const std::string& scan, ConvertOptions options, ConvertResult& result) {
    const std::string output = scan + ".out.ply";
    options.output = output.c_str();
    orna::test::captureStdout([&] { result = Wrapper::convertScan(scan.c_str(), options); });
    EXPECT_TRUE(result.ok) << result.error;
    return orna::test::readFile(output);
}

class RealSurveyScan : public ::testing::TestWithParam<const char*> {};

// Every scan counted, converted or not; the points without a return dropped
// under the transform (the others exactly as when they are kept), kept in the
// scan's own coordinates unless asked, and the header declaring what follows.
TEST_P(RealSurveyScan, HoldsItsScansAndDropsOnlyThePointsWithoutAReturn) {
    ORNA_REQUIRE_SHARED_FIXTURES(shared);
    const std::string fixture = shared + "/ptx/" + GetParam();
    orna::test::TempDir dir;
    // A copy, so the output written beside the scan stays out of the shared fixtures.
    const std::string scan = dir.write(GetParam(), orna::test::readFile(fixture));
    const std::vector<WalkedScan> walked = walk(scan);
    ASSERT_FALSE(walked.empty());
    // Counts the first scan alone, the one converted unless allScans is set.
    std::size_t zeros = 0;
    for (const bool z : walked[0].noReturn) zeros += z;

    for (const bool registered : {false, true}) {
        // The three sets differ in noReturns alone, so differences between their outputs come from
        // that setting.
        ConvertOptions keep;
        keep.registered = registered;
        keep.intensityColour = false;  // colours of their own, whatever the range
        keep.noReturns = NoReturnPolicy::keep;
        ConvertOptions byDefault = keep;
        byDefault.noReturns = NoReturnPolicy::dropWhenRegistered;
        ConvertOptions drop = keep;
        drop.noReturns = NoReturnPolicy::drop;

        ConvertResult kept, defaulted, dropped;
        const std::vector<std::string> all = records(convertedText(scan, keep, kept));
        const std::string defaultText = convertedText(scan, byDefault, defaulted);
        const std::string droppedText = convertedText(scan, drop, dropped);
        for (const ConvertResult* r : {&kept, &defaulted, &dropped}) {
            EXPECT_EQ(r->scans, 1);
            EXPECT_EQ(r->scansInFile, static_cast<int>(walked.size()));
        }
        // ASSERT, because the loop below uses one index for the records and the walked points.
        ASSERT_EQ(all.size(), walked[0].lines.size());
        EXPECT_EQ(kept.droppedPoints, 0);
        EXPECT_EQ(dropped.droppedPoints, static_cast<std::int64_t>(zeros));
        // dropWhenRegistered must equal drop under the transform and keep without it, in the count
        // here and in the records below.
        EXPECT_EQ(defaulted.droppedPoints, registered ? dropped.droppedPoints : 0);
        EXPECT_EQ(records(defaultText), registered ? records(droppedText) : all);

        // The expected result of drop is the kept output less the zero points, so the remaining
        // records must match character for character and in order.
        std::vector<std::string> withReturns;
        for (std::size_t k = 0; k < all.size(); ++k)
            if (!walked[0].noReturn[k]) withReturns.push_back(all[k]);
        EXPECT_EQ(records(droppedText), withReturns);
        EXPECT_EQ(dropped.writtenPoints, static_cast<std::int64_t>(withReturns.size()));
        // The newline after the count matters: without it a count of 4 would also be found in 40.
        EXPECT_NE(droppedText.find("\nelement vertex " + std::to_string(withReturns.size()) + "\n"), std::string::npos);
    }

    // Every scan: as many as the file holds.
    ConvertOptions every;
    every.allScans = true;
    every.registered = true;
    ConvertResult result;
    // The text is not used, but the call also checks that the conversion succeeded.
    convertedText(scan, every, result);
    EXPECT_EQ(result.scans, static_cast<int>(walked.size()));
    EXPECT_EQ(result.scansInFile, result.scans);
}

// GoogleTest names take letters, digits and underscores, so the file names, with their dots and
// hyphens, go through fixtureTestName.
INSTANTIATE_TEST_SUITE_P(Fixtures, RealSurveyScan,
                         ::testing::Values("pdal_complex-transform.ptx", "pdal_multiple-and-transform.ptx",
                                           "thinkbox_simple_xyzrgb_ptx.ptx", "pdal_no-color.ptx",
                                           "pdal_1.2-with-color.ptx", "potree_ripple.ptx"),
                         [](const auto& tc) { return orna::test::fixtureTestName(tc.param); });

// What the files are known to hold (their README): eight of twelve points
// without a return, two scans, and a real coloured point at the scanner's
// origin, which a registered conversion cannot tell from a missing one.
TEST(RealSurveyCounts, AsTheFilesAreKnownToHold) {
    ORNA_REQUIRE_SHARED_FIXTURES(shared);
    orna::test::TempDir dir;
    const auto run = [&](const char* file, bool registered) {
        const std::string scan = dir.write(file, orna::test::readFile(shared + "/ptx/" + file));
        ConvertOptions options;
        options.registered = registered;
        ConvertResult result;
        convertedText(scan, options, result);
        return result;
    };
    // 12 declared less 8 dropped leaves 4; without the transform the same file keeps all 12.
    const ConvertResult complex = run("pdal_complex-transform.ptx", true);
    EXPECT_EQ(complex.declaredPoints, 12);
    EXPECT_EQ(complex.droppedPoints, 8);
    EXPECT_EQ(complex.writtenPoints, 4);
    EXPECT_EQ(run("pdal_complex-transform.ptx", false).writtenPoints, 12);
    EXPECT_EQ(run("pdal_multiple-and-transform.ptx", false).scansInFile, 2);
    EXPECT_EQ(run("thinkbox_simple_xyzrgb_ptx.ptx", true).droppedPoints, 1);
    EXPECT_EQ(run("thinkbox_simple_xyzrgb_ptx.ptx", false).writtenPoints, 4);
}

}  // namespace

// What a host learns without reading the library's messages: the opener's
// report of what went wrong, where an opening's messages go, the layer count
// of a const object and the silent look-up of a layer by kind.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "ply_builder.h"
#include "test_support.h"
#include "tool_process.h"

namespace {

using orna::test::Wrapper;
using TORVEN_PCL::LayerKind;
using TORVEN_PCL::OpenProblem;

std::string layer(int points, int seed) {
    orna::test::PlyBuilder ply;
    ply.element("vertex", points).properties(orna::test::kPlyXyzRgb);
    for (int i = 0; i < points; ++i) ply.record(i + seed, -i, 0.5, seed, 7, 9);
    return ply.str();
}

// A binary layer whose records the reader cannot walk.
std::string unknownType() {
    orna::test::PlyBuilder ply(orna::test::PlyEncoding::binaryLittleEndian);
    ply.element("vertex", 2).properties({"float x", "float y", "float z", "int128 id"}).data(std::string(56, '\1'));
    return ply.str();
}

// Runs with the working directory `dir`, for the relative paths a row opens.
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// ------------------------------------------------------------ the report

struct ReportCase {
    const char* name;
    // Writes the row's files into the directory; returns the path opened, "@" for the directory.
    std::function<std::string(const orna::test::TempDir&)> files;
    OpenProblem problem;
    const char* error;  // "@" for the directory
    int failedLayer;
    int layers;
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class OpenReports : public ::testing::TestWithParam<ReportCase> {};

// Each row opened silently: nothing reaches either stream, and the report
// alone says what went wrong.
TEST_P(OpenReports, SayWhatWentWrongAndNothingElse) {
    const ReportCase& c = GetParam();
    orna::test::TempDir dir;
    const std::string path = orna::test::expand(c.files(dir), dir.path());
    const InDirectory here(dir.path());
    TORVEN_PCL::OpenOptions options;
    options.silent = true;
    TORVEN_PCL::OpenReport report;
    report.layer = 99;  // every field is the opening's own
    Wrapper set;
    ::testing::internal::CaptureStderr();
    const std::string out = orna::test::captureStdout([&] { set = Wrapper::open(path.c_str(), options, report); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out, "");
    EXPECT_EQ(report.problem, c.problem);
    EXPECT_EQ(report.error, orna::test::expand(c.error, dir.path()));
    EXPECT_EQ(report.layer, c.failedLayer);
    EXPECT_EQ(set.layerCount(), c.layers);
    if (c.failedLayer >= 0) {
        EXPECT_NE(set.layerError(c.failedLayer), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenReports,
    ::testing::Values(
        ReportCase{"read_as_its_files_say",
                   [](const orna::test::TempDir& d) {
                       d.write("s.RGB.ply", layer(2, 2));
                       return d.write("s.ply", layer(2, 1));
                   },
                   OpenProblem::none, "", -1, 2},
        ReportCase{"missing_base", [](const orna::test::TempDir&) { return std::string("@/gone.ply"); },
                   OpenProblem::baseUnreadable, "'@/gone.ply' cannot be opened: No such file or directory", -1, 0},
        ReportCase{"base_is_a_fifo",
                   [](const orna::test::TempDir& d) {
                       ::mkfifo((d.path() + "/pipe.ply").c_str(), 0644);
                       return std::string("@/pipe.ply");
                   },
                   OpenProblem::baseUnreadable, "'@/pipe.ply' cannot be opened: not a regular file", -1, 0},
        ReportCase{"no_ply_in_the_name", [](const orna::test::TempDir& d) { return d.write("s.txt", layer(2, 1)); },
                   OpenProblem::notPly, "'@/s.txt' cannot be a capture set's base file: its name holds no \".ply\"", -1,
                   0},
        ReportCase{"no_directory_before_the_name",
                   [](const orna::test::TempDir& d) {
                       d.write("s.ply", layer(2, 1));
                       return std::string("s.ply");
                   },
                   OpenProblem::noDirectory,
                   "'s.ply' cannot be a capture set's base file: no directory comes before its \".ply\" (./s.ply "
                   "names the working directory)",
                   -1, 0},
        // Backslashes alone are cut at the last one: a directory "p" that is not there.
        ReportCase{"unlistable_directory",
                   [](const orna::test::TempDir& d) {
                       d.write("p\\s.rgb.ply", layer(2, 2));
                       d.write("p\\s.ply", layer(2, 1));
                       return std::string("p\\s.ply");
                   },
                   OpenProblem::directoryUnlisted,
                   "the directory 'p' cannot be listed: No such file or directory; the base file was read alone", -1,
                   1},
        ReportCase{"companion_of_an_unknown_type",
                   [](const orna::test::TempDir& d) {
                       d.write("s.RGB.ply", unknownType());
                       return d.write("s.ply", layer(2, 1));
                   },
                   OpenProblem::layerUnreadable,
                   "'@/s.RGB.ply': unknown property type \"int128\" (property \"id\" of element \"vertex\"): the "
                   "vertex records cannot be read",
                   1, 2},
        ReportCase{"companion_that_does_not_open",
                   [](const orna::test::TempDir& d) {
                       d.write("s.OTHER.ply", layer(2, 3));
                       ::mkfifo((d.path() + "/s.THERMAL.ply").c_str(), 0644);
                       return d.write("s.ply", layer(2, 1));
                   },
                   OpenProblem::layerUnreadable, "'@/s.THERMAL.ply': the file cannot be opened: not a regular file", 2,
                   3},
        // The first problem met is told; the failed layer is named all the same.
        ReportCase{"unlistable_directory_and_a_failed_base",
                   [](const orna::test::TempDir& d) {
                       d.write("p\\s.ply", unknownType());
                       return std::string("p\\s.ply");
                   },
                   OpenProblem::directoryUnlisted,
                   "the directory 'p' cannot be listed: No such file or directory; the base file was read alone", 0,
                   1}),
    orna::test::caseName);

// ------------------------------------------------------ where messages go

struct Collected {
    std::string output;
    std::vector<std::string> warnings;
    std::atomic<int> inside{0};
    bool overlapped = false;
    static void take(int stream, const char* text, std::size_t size, void* context) {
        auto& self = *static_cast<Collected*>(context);
        if (self.inside.fetch_add(1) != 0) self.overlapped = true;
        if (stream == 1) self.output.append(text, size);
        else self.warnings.emplace_back(text, size);
        self.inside.fetch_sub(1);
    }
};

// A set with scans to convert and a layer PCL's console warns of; its base.
std::string warnedSet(const orna::test::TempDir& dir) {
    orna::test::PlyBuilder grey(orna::test::PlyEncoding::binaryBigEndian);
    grey.element("vertex", 2).properties(orna::test::kPlyXyz).record(1, 2, 3).record(4, 5, 6);
    dir.write("w.THERMAL.ply", grey.str());  // no colour: "Failed to find match for field 'rgb'."
    dir.write("w.RGB.ply", layer(2, 2));
    for (const char* scan : {"a.ptx", "b.ptx"})
        dir.write(scan, "1\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n5 6 7 0.5");
    return dir.write("w.ply", layer(2, 1));
}

struct Said {
    std::string out, err;
};

Said opening(const std::string& base, const TORVEN_PCL::OpenOptions& options) {
    const std::string dir = std::filesystem::path(base).parent_path();
    for (const char* output : {"/a.ptx.ply", "/b.ptx.ply"}) std::filesystem::remove(dir + output);
    Said said;
    ::testing::internal::CaptureStderr();
    said.out = orna::test::captureStdout([&] { Wrapper::open(base.c_str(), options); });
    std::fflush(stderr);
    said.err = ::testing::internal::GetCapturedStderr();
    return said;
}

class OpeningMessages : public ::testing::TestWithParam<int> {};

// A sink gets, from every thread of the opening, what the streams get
// without one; silence gets nothing; the thread's own sink is back after.
TEST_P(OpeningMessages, GoToTheOptionsSinkOrNowhere) {
    orna::test::TempDir dir;
    const std::string base = warnedSet(dir);
    TORVEN_PCL::OpenOptions options;
    options.threads = GetParam();
    const Said streams = opening(base, options);
    ASSERT_NE(streams.out.find("\nNo puntos leidos: 2"), std::string::npos);
    ASSERT_NE(streams.err.find("Failed to find match for field 'rgb'."), std::string::npos);

    Collected collected;
    options.messages = &Collected::take;
    options.messagesContext = &collected;
    const Said withSink = opening(base, options);
    EXPECT_EQ(withSink.out, "");
    EXPECT_EQ(withSink.err, "");
    EXPECT_EQ(collected.output, streams.out);
    std::string warnings;
    for (const std::string& w : collected.warnings) warnings += w;
    EXPECT_NE(warnings.find("Failed to find match for field 'rgb'."), std::string::npos);
    EXPECT_NE(streams.err.find(warnings), std::string::npos) << "what the console printed, with its own prefix";
    EXPECT_FALSE(collected.overlapped);

    // Silence wins over a sink; the calling thread's own sink is back afterwards.
    Collected own;
    Wrapper::setThreadMessageSink(&Collected::take, &own);
    options.silent = true;
    const std::size_t before = collected.output.size();
    const Said silent = opening(base, options);
    EXPECT_EQ(silent.out, "");
    EXPECT_EQ(silent.err, "");
    EXPECT_EQ(collected.output.size(), before);
    EXPECT_EQ(own.output, "");
    options.silent = false;
    options.messages = nullptr;
    opening(base, options);
    Wrapper::setThreadMessageSink(nullptr, nullptr);
    EXPECT_EQ(own.output, streams.out);
}

INSTANTIATE_TEST_SUITE_P(Concurrency, OpeningMessages, ::testing::Values(1, 4),
                         [](const auto& tc) { return "threads_" + std::to_string(tc.param); });

// ------------------------------------------- layer count and kind look-up

struct KindCase {
    const char* name;
    std::vector<const char*> descriptions;  // each followed by a layer
    int markers;                            // procesar() calls after them
    const char* unread = nullptr;           // a description added last, without its layer
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class KindLookUp : public ::testing::TestWithParam<KindCase> {};

// The kind queries, asked on a copy, are the oracle: the look-up answers
// what they answer, on a const object, and prints nothing.
TEST_P(KindLookUp, AnswersAsTheKindQueriesSilently) {
    const KindCase& c = GetParam();
    orna::test::TempDir dir;
    const std::string file = dir.write("l.ply", layer(3, 1));
    Wrapper built;
    orna::test::captureStdout([&] {
        for (const char* d : c.descriptions) {
            built.addDescripcionColor(d);
            built.leerFicheroPLY_PCL(file.c_str(), true);
        }
        for (int m = 0; m < c.markers; ++m) built.procesar();
        if (c.unread) built.addDescripcionColor(c.unread);
    });
    Wrapper asked(built);
    const std::array<int, 4> expected = orna::test::kindQueries(asked);
    const Wrapper& set = built;
    std::array<int, 4> found{};
    std::string answers;
    const std::string out = orna::test::captureStdout([&] {
        const LayerKind asks[4] = {LayerKind::rgb, LayerKind::thermal, LayerKind::reflectance, LayerKind::other};
        for (int k = 0; k < 4; ++k) found[static_cast<std::size_t>(k)] = set.layerOfKind(asks[k]);
        for (const LayerKind k : {LayerKind::none, LayerKind::geometry, LayerKind::custom, LayerKind::marker})
            answers += std::to_string(set.layerOfKind(k)) + " ";
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(found, expected);
    EXPECT_EQ(answers, "-1 -1 -1 -1 ") << "no kind query asks for these";
    EXPECT_EQ(static_cast<std::uint64_t>(set.layerCount()), asked.nmodos());
    EXPECT_EQ(set.layerCount(), static_cast<int>(c.descriptions.size()) + c.markers);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KindLookUp,
    ::testing::Values(KindCase{"none", {}, 0}, KindCase{"set_of_four", {"XYZ", "REFLECTANCE", "RGB", "THERMAL"}, 0},
                      KindCase{"word_inside_a_description", {"XYZ", "XRGBX", "THERMALRGB", "OTHERS"}, 0},
                      KindCase{"first_of_two", {"RGB", "RGB"}, 0},
                      KindCase{"lower_case_and_spaced", {"rgb", "thermal", "R G B", "Other"}, 0},
                      KindCase{"short_of_the_word", {"REFLECTANC", "THERMA"}, 0},
                      KindCase{"marker_layers_match_nothing", {"XYZ", "RGB"}, 2},
                      KindCase{"description_without_its_layer", {"XYZ"}, 0, "THERMAL"}),
    orna::test::caseName);

}  // namespace

// The host API over whole layers, the opener's options, parallel opening and a
// host built against the previous release's header.
#include <sched.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/parallel_steps.h"
#include "case_name.h"
#include "child_process.h"
#include "ply_builder.h"
#include "test_support.h"

namespace {

using orna::test::Access;
using orna::test::Wrapper;
using TORVEN_PCL::LayerFormat;
using TORVEN_PCL::LayerKind;

// Goes straight after the row count, whose line it closes; its own last line stays open, so point
// lines start with a line end.
const char* kPtxHeader = "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1";

// The seed moves x and red, so layers of different seeds can be told apart: with seed 1, point 2
// is (3, -2, 0.5) with red 3. The modulo keeps red within a byte.
std::string asciiLayer(int points, int seed) {
    orna::test::PlyBuilder ply;
    ply.element("vertex", points).properties(orna::test::kPlyXyzRgb);
    for (int i = 0; i < points; ++i) ply.record(i + seed, -i, 0.5, (i + seed) % 256, 7, seed);
    return ply.str();
}

// x, y, z as floats and, with `colour`, red, green, blue; in either byte order.
std::string binaryLayer(int points, int seed, bool bigEndian, bool colour) {
    using orna::test::PlyEncoding;
    // x is i * seed here, not i + seed as in the ASCII layers: with seed 3, point 2 has x = 6, a
    // value that a test below relies on.
    orna::test::PlyBuilder ply(bigEndian ? PlyEncoding::binaryBigEndian : PlyEncoding::binaryLittleEndian);
    ply.element("vertex", points).properties(colour ? orna::test::kPlyXyzRgb : orna::test::kPlyXyz);
    for (int i = 0; i < points; ++i) {
        if (colour) ply.record(i * seed, i, -2, i % 256, seed, 9);
        else ply.record(i * seed, i, -2);
    }
    return ply.str();
}

// Joins type and name as in "float x", the form in which the property lists given to PlyBuilder
// are written, so that the two can be compared directly.
std::vector<std::string> names(const std::vector<TORVEN_PCL::LayerProperty>& properties) {
    std::vector<std::string> out;
    for (const auto& p : properties) out.push_back(p.type + " " + p.name);
    return out;
}

// One capture set of every layer kind, opened once for the whole table: an
// ASCII base, binary layers in both byte orders, a cut-off layer, a file with
// no header, and the marker layer procesar() adds.
class OpenedSet : public ::testing::Test {
protected:
    // GoogleTest runs this once for each suite built on the fixture, so OpenedSet's own tests and
    // the EveryLayer table each get a fresh set. Tests share it and must not change it.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<orna::test::TempDir>();
        const std::string base = dir_->write("s.ply", asciiLayer(5, 1));
        dir_->write("s.RGB.ply", binaryLayer(4, 2, false, true));
        dir_->write("s.THERMAL.ply", binaryLayer(3, 3, true, false));
        dir_->write("s.REFLECTANCE.ply", asciiLayer(2, 4));
        // Nine declared, two there.
        orna::test::PlyBuilder other;
        other.element("vertex", 9).properties(orna::test::kPlyXyz).record(1, 2, 3).record(4, 5, 6);
        dir_->write("s.OTHER.ply", other.str());
        // Without a header the file still becomes a layer: the table expects kind custom, format
        // unknown and no points.
        dir_->write("s.FOO.ply", "no header at all\n");
        orna::test::captureStdout([&] {
            // The base, its five companions and the marker that procesar() appends make the seven
            // layers the tests count on.
            set_ = std::make_unique<Wrapper>(base.c_str());
            set_->procesar();
        });
    }
    static void TearDownTestSuite() {
        // The statics outlive the suite, so both are emptied here, the set before the directory
        // its files lie in.
        set_.reset();
        dir_.reset();
    }
    static std::unique_ptr<orna::test::TempDir> dir_;
    static std::unique_ptr<Wrapper> set_;
};
std::unique_ptr<orna::test::TempDir> OpenedSet::dir_;
std::unique_ptr<Wrapper> OpenedSet::set_;

struct LayerAnswers {
    const char* name;
    int index;
    const char* description;
    LayerKind kind;
    const char* file;  // name inside the directory, or null
    LayerFormat format;
    // What the header declares, what the cloud holds and what was found in the file. They differ
    // for the cut-off layer (9, 9, 2) and for the marker, which no file declares (0, 5, 5).
    std::int64_t declared, points, read;
    std::vector<std::string> properties;
};
void PrintTo(const LayerAnswers& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring a second ::testing::Test
// base beside the one from OpenedSet.
class EveryLayer : public OpenedSet, public ::testing::WithParamInterface<LayerAnswers> {};

TEST_P(EveryLayer, AnswersForItselfAndSharesItsCloud) {
    Wrapper& w = *set_;
    // An assertion and not an expectation, as the indices of the table mean nothing with another
    // number of layers.
    ASSERT_EQ(w.nmodos(), 7u);
    const LayerAnswers& e = GetParam();
    const int i = e.index;
    if (e.description) EXPECT_STREQ(w.layerDescription(i), e.description);
    else EXPECT_EQ(w.layerDescription(i), nullptr);
    EXPECT_EQ(w.layerKind(i), e.kind);
    if (e.file) {
        ASSERT_NE(w.layerFile(i), nullptr);
        EXPECT_EQ(std::filesystem::path(w.layerFile(i)).filename(), e.file);
    } else {
        EXPECT_EQ(w.layerFile(i), nullptr);
    }
    EXPECT_EQ(w.layerFormat(i), e.format);
    EXPECT_EQ(w.layerDeclaredPoints(i), e.declared);
    EXPECT_EQ(w.layerPoints(i), e.points);
    EXPECT_EQ(w.layerPointsRead(i), e.read);
    EXPECT_EQ(names(w.layerProperties(i)), e.properties);
    EXPECT_EQ(w.layerError(i), nullptr) << "every layer was read as its file says";
    EXPECT_EQ(w.layerIntensityProperty(i), -1);
    // The very cloud the object holds, shared and not copied.
    EXPECT_EQ(w.layerCloud(i).get(), Access::nubes(w)[static_cast<std::size_t>(i)].get());
    // The path constructor reads without a shift.
    double shift[3] = {1.0, 2.0, 3.0};
    // The array starts at 1, 2, 3, so the zeros show that the call wrote them.
    EXPECT_TRUE(w.layerShift(i, shift));
    EXPECT_EQ(std::vector<double>(shift, shift + 3), std::vector<double>(3, 0.0));
}

// Indices follow the opened set: the base first, the companions in alphabetical order of their
// descriptions whatever order they were written in, and the marker last. A new companion in the
// fixture shifts the rows after it and the count of seven.
INSTANTIATE_TEST_SUITE_P(
    Layers, EveryLayer,
    ::testing::Values(
        LayerAnswers{"geometry", 0, "XYZ", LayerKind::geometry, "s.ply", LayerFormat::ascii, 5, 5, 5,
                     orna::test::kPlyXyzRgb},
        LayerAnswers{
            "custom_without_a_header", 1, "FOO", LayerKind::custom, "s.FOO.ply", LayerFormat::unknown, 0, 0, 0, {}},
        LayerAnswers{"other_cut_off", 2, "OTHER", LayerKind::other, "s.OTHER.ply", LayerFormat::ascii, 9, 9, 2,
                     orna::test::kPlyXyz},
        LayerAnswers{"reflectance", 3, "REFLECTANCE", LayerKind::reflectance, "s.REFLECTANCE.ply", LayerFormat::ascii,
                     2, 2, 2, orna::test::kPlyXyzRgb},
        LayerAnswers{"rgb_little_endian", 4, "RGB", LayerKind::rgb, "s.RGB.ply", LayerFormat::binaryLittleEndian, 4, 4,
                     4, orna::test::kPlyXyzRgb},
        LayerAnswers{"thermal_big_endian", 5, "THERMAL", LayerKind::thermal, "s.THERMAL.ply",
                     LayerFormat::binaryBigEndian, 3, 3, 3, orna::test::kPlyXyz},
        LayerAnswers{"marker", 6, nullptr, LayerKind::marker, nullptr, LayerFormat::unknown, 0, 5, 5, {}}),
    orna::test::caseName);

TEST_F(OpenedSet, CloudsHoldTheAccessorsPointsAndCopiesAnswerTheSame) {
    Wrapper& w = *set_;
    ASSERT_EQ(w.nmodos(), 7u);
    // The points a host gets from the cloud are the accessors' points.
    const auto thermal = w.layerCloud(w.hayThermal());
    // Points of the big-endian layer written with seed 3, so x of point 2 is 2 * 3 = 6; bytes read
    // in the wrong order would give another value.
    EXPECT_EQ(thermal->points[2].x, w.X(w.hayThermal(), 2));
    EXPECT_EQ(thermal->points[2].x, 6.0f);
    // A copy of the object answers the same: the facts travel with the clouds.
    const Wrapper copy(w);
    EXPECT_EQ(copy.layerFormat(5), LayerFormat::binaryBigEndian);
    EXPECT_EQ(copy.layerCloud(5).get(), w.layerCloud(5).get());
}

// An object without layers and one with a single layer, asked of layers they do not have.
struct BadIndex {
    const char* name;
    bool oneLayer;
    int index;  // INT_MIN + 1 stands for the object's layer count
};
void PrintTo(const BadIndex& c, std::ostream* os) { *os << c.name; }

// A marker for an index known only once the object exists. It must differ from every real index in
// the table, INT_MIN included.
constexpr int kLayerCount = INT_MIN + 1;

class BadIndices : public ::testing::TestWithParam<BadIndex> {};

TEST_P(BadIndices, AnswerNothing) {
    const BadIndex& c = GetParam();
    orna::test::TempDir dir;
    Wrapper w;
    if (c.oneLayer)
        orna::test::captureStdout([&] { w.leerFicheroPLY_PCL(dir.write("a.ply", asciiLayer(2, 0)).c_str(), false); });
    // The layer count is the first index past the end: 0 for the empty object, 1 after one layer
    // was read.
    const int bad = c.index == kLayerCount ? static_cast<int>(w.nmodos()) : c.index;
    EXPECT_EQ(w.layerPoints(bad), -1);
    EXPECT_EQ(w.layerPointsRead(bad), -1);
    EXPECT_EQ(w.layerDeclaredPoints(bad), -1);
    EXPECT_EQ(w.layerDescription(bad), nullptr);
    EXPECT_EQ(w.layerFile(bad), nullptr);
    EXPECT_EQ(w.layerKind(bad), LayerKind::none);
    EXPECT_EQ(w.layerFormat(bad), LayerFormat::none);
    EXPECT_TRUE(w.layerProperties(bad).empty());
    EXPECT_EQ(w.layerCloud(bad), nullptr);
    EXPECT_EQ(w.layerError(bad), nullptr);
    EXPECT_EQ(w.layerIntensityProperty(bad), -1);
    double shift[3] = {1.0, 2.0, 3.0};
    // A failed call still clears the array, so a caller that ignores the result does not go on
    // with stale values.
    EXPECT_FALSE(w.layerShift(bad, shift));
    EXPECT_EQ(std::vector<double>(shift, shift + 3), std::vector<double>(3, 0.0));
    EXPECT_FALSE(w.layerShift(bad, nullptr));
}

// The same five indices are asked of both objects: one below, one past the end, one further out
// and the two ends of int.
INSTANTIATE_TEST_SUITE_P(
    Objects, BadIndices,
    ::testing::Values(BadIndex{"empty_minus_one", false, -1}, BadIndex{"empty_layer_count", false, kLayerCount},
                      BadIndex{"empty_seven", false, 7}, BadIndex{"empty_int_max", false, INT_MAX},
                      BadIndex{"empty_int_min", false, INT_MIN}, BadIndex{"one_layer_minus_one", true, -1},
                      BadIndex{"one_layer_layer_count", true, kLayerCount}, BadIndex{"one_layer_seven", true, 7},
                      BadIndex{"one_layer_int_max", true, INT_MAX}, BadIndex{"one_layer_int_min", true, INT_MIN}),
    orna::test::caseName);

// A layer read by the host itself, with no description added first.
TEST(HostApi, ALayerTheHostReadHasPointsAndNoDescription) {
    orna::test::TempDir dir;
    Wrapper one;
    orna::test::captureStdout([&] { one.leerFicheroPLY_PCL(dir.write("a.ply", asciiLayer(2, 0)).c_str(), false); });
    EXPECT_EQ(one.layerPoints(0), 2);
    EXPECT_EQ(one.layerDescription(0), nullptr);
}

// A companion of a type the reader does not know fails with its reason; one
// whose intensity has another name says which property it is. Copies share both.
TEST(HostApi, ALayerSaysWhyItFailedAndWhichPropertyIsItsIntensity) {
    orna::test::TempDir dir;
    const std::string base = dir.write("s.ply", asciiLayer(2, 1));
    orna::test::PlyBuilder unknown(orna::test::PlyEncoding::binaryLittleEndian);
    // 56 bytes are two records of 28: three floats of 4 and the 16 of an int128. The data is
    // complete, so only the unknown type can make the read fail.
    unknown.element("vertex", 2).properties({"float x", "float y", "float z", "int128 id"}).data(std::string(56, '\1'));
    dir.write("s.RGB.ply", unknown.str());
    orna::test::PlyBuilder shaded;
    // scalar_Intensity is the fourth property, hence index 3 in the checks below.
    shaded.element("vertex", 2).properties({"float x", "float y", "float z", "float scalar_Intensity"});
    dir.write("s.REFLECTANCE.ply", shaded.record(0, 0, 0, 7).record(1, 1, 1, 9).str());
    std::unique_ptr<Wrapper> set;
    int rgb = -1, reflectance = -1;
    orna::test::captureStdout([&] {
        set = std::make_unique<Wrapper>(base.c_str());
        rgb = set->hayRGB();
        reflectance = set->hayReflectance();
    });
    // The companion that failed keeps its place beside the base and the other one, so its error
    // can be asked for by index.
    ASSERT_EQ(set->nmodos(), 3u);
    EXPECT_EQ(set->layerPoints(rgb), 0);
    EXPECT_EQ(set->layerDeclaredPoints(rgb), 2);
    ASSERT_NE(set->layerError(rgb), nullptr);
    EXPECT_STREQ(set->layerError(rgb),
                 "unknown property type \"int128\" (property \"id\" of element \"vertex\"): the vertex records cannot "
                 "be read");
    EXPECT_EQ(set->layerError(reflectance), nullptr);
    EXPECT_EQ(set->layerIntensityProperty(reflectance), 3);
    EXPECT_EQ(set->layerProperties(reflectance).at(3).name, "scalar_Intensity");
    // Intensities 7 and 9 are the layer's least and greatest, and the colours expected for them
    // are 0 and 255: the range is stretched over the whole byte.
    EXPECT_EQ(set->R(reflectance, 0), 0);
    EXPECT_EQ(set->R(reflectance, 1), 255);
    const Wrapper copy(*set);
    // Both sides are const char*, so this compares addresses: the copy has to hand out the same
    // string, not an equal one.
    EXPECT_EQ(copy.layerError(rgb), set->layerError(rgb));
    EXPECT_EQ(copy.layerIntensityProperty(reflectance), 3);
}

// Records the scans an opening announces. The callback takes a plain function pointer, so note is
// static and finds its object through context; it stores copies of both names, which stay usable
// after the call.
struct Scans {
    std::vector<std::pair<std::string, std::string>> seen;
    static void note(const char* scan, const char* output, void* context) {
        static_cast<Scans*>(context)->seen.emplace_back(scan, output);
    }
};

TEST(HostApi, OpenerOptionsAndConstructorsGiveTheSameObject) {
    orna::test::TempDir dir;
    const std::string base = dir.write("s.ply", asciiLayer(3, 1));
    dir.write("s.rgb.ply", asciiLayer(3, 2));
    dir.write("x.ptx", std::string("1\n1") + kPtxHeader + "\n5 6 7 0.5");

    // Without conversion: no scan is touched, nothing is said of it.
    TORVEN_PCL::OpenOptions keep;
    keep.convertPtx = false;
    Scans told;
    keep.converting = &Scans::note;
    keep.context = &told;
    Wrapper kept;
    const std::string keptOut = orna::test::captureStdout([&] { kept = Wrapper::open(base.c_str(), keep); });
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/x.ptx.ply"));
    EXPECT_EQ(keptOut.find("-PTX-"), std::string::npos);
    EXPECT_TRUE(told.seen.empty());
    EXPECT_EQ(kept.nmodos(), 2u);

    // With it (the default), each scan is announced before it is converted.
    TORVEN_PCL::OpenOptions convert;
    convert.converting = &Scans::note;
    convert.context = &told;
    Wrapper opened;
    const std::string openedOut = orna::test::captureStdout([&] { opened = Wrapper::open(base.c_str(), convert); });
    ASSERT_EQ(told.seen.size(), 1u);
    EXPECT_EQ(told.seen[0].first, dir.path() + "/x.ptx");
    EXPECT_EQ(told.seen[0].second, dir.path() + "/x.ptx.ply");
    // The output is taken away so that the next opening finds the scan unconverted; its messages
    // are compared with these below.
    std::filesystem::remove(dir.path() + "/x.ptx.ply");

    // The constructors, char* and const char*, give what open() gives.
    std::string mutablePath = base;
    std::unique_ptr<Wrapper> fromChar, fromConst;
    // data() gives a char* and c_str() a const char*, which selects the two constructors.
    const std::string charOut =
        orna::test::captureStdout([&] { fromChar = std::make_unique<Wrapper>(mutablePath.data()); });
    std::filesystem::remove(dir.path() + "/x.ptx.ply");
    const std::string constOut =
        orna::test::captureStdout([&] { fromConst = std::make_unique<Wrapper>(base.c_str()); });
    EXPECT_EQ(openedOut, charOut);
    EXPECT_EQ(openedOut, constOut);
    // kept is held to the same layers: skipping the conversion changes what is written beside the
    // base, not what is read.
    for (Wrapper* w : {fromChar.get(), fromConst.get(), &kept}) {
        ASSERT_EQ(w->nmodos(), opened.nmodos());
        for (int i = 0; i < 2; ++i) EXPECT_EQ(w->X(i, 2), opened.X(i, 2));
        EXPECT_EQ(Access::descripcion(*w), Access::descripcion(opened));
    }
}

// Everything a host or the object's own fields hold, as one comparable text.
std::string describe(Wrapper& w) {
    std::string text = std::to_string(w.nmodos()) + " " + std::to_string(Access::ncolores(w)) + " " +
                       std::to_string(Access::npoints(w)) + " " + std::to_string(Access::esBinario(w));
    const auto number = [&text](float v) {
        char buffer[32];
        // %a writes the float in hexadecimal without rounding, so a difference in the last bit
        // shows in the text. The cast to double is exact.
        std::snprintf(buffer, sizeof buffer, " %a", static_cast<double>(v));
        text += buffer;
    };
    for (const auto* p : {&Access::puntoMin(w), &Access::puntoMax(w)}) number(p->x), number(p->y), number(p->z);
    for (const std::string& d : Access::descripcion(w)) text += " [" + d + "]";
    // Layers and their points go in by position, so a set opened with layers swapped gives a
    // different text.
    for (const auto& layer : Access::nubes(w)) {
        text += "\n" + std::to_string(layer->size());
        for (const auto& p : layer->points) number(p.x), number(p.y), number(p.z), text += " " + std::to_string(p.rgba);
    }
    return text;
}

// Several layers, one of them warned of on PCL's console, and several scans;
// returns the base file's path.
std::string writeParallelSet(const orna::test::TempDir& dir) {
    // Each layer has its own point count and seed, so layers mixed up by threads cannot give the
    // same description.
    const std::string base = dir.write("site.ply", binaryLayer(500, 1, false, true));
    dir.write("site.RGB.ply", asciiLayer(700, 2));
    dir.write("site.THERMAL.ply", binaryLayer(600, 3, true, false));  // no colour: PCL's warnings on stderr
    dir.write("site.REFLECTANCE.ply", asciiLayer(400, 4));
    for (const char* scan : {"a.ptx", "b.ptx", "c.ptx"})
        dir.write(scan, std::string("2\n2") + kPtxHeader + "\n1 2 3 0.5\n4 5 6 0.1\n7 8 9 0.9\n1 1 1 0.3");
    return base;
}

// Every opening sees the directory as the first one did, before its conversions.
void removeConversions(const orna::test::TempDir& dir) {
    for (const char* output : {"a.ptx.ply", "b.ptx.ply", "c.ptx.ply"})
        std::filesystem::remove(dir.path() + "/" + output);
}

// Under ThreadSanitizer in CI with the other Concurrency tests.
class ParallelOpening : public ::testing::TestWithParam<int> {};

TEST_P(ParallelOpening, IsTheSequentialOpening) {
    orna::test::TempDir dir;
    const std::string base = writeParallelSet(dir);

    // Opens the same directory with a given thread count and returns the description, with both
    // streams' text in out and err.
    const auto openWith = [&](int threads, std::string& out, std::string& err) {
        removeConversions(dir);
        TORVEN_PCL::OpenOptions options;
        options.threads = threads;
        Wrapper w;
        ::testing::internal::CaptureStderr();
        out = orna::test::captureStdout([&] { w = Wrapper::open(base.c_str(), options); });
        std::fflush(stderr);
        err = ::testing::internal::GetCapturedStderr();
        return describe(w);
    };
    std::string sequentialOut, sequentialErr;
    const std::string sequential = openWith(1, sequentialOut, sequentialErr);
    // Guards for the comparisons below: without the THERMAL layer and PCL's warning, equal results
    // would say little about either.
    ASSERT_NE(sequential.find("[THERMAL]"), std::string::npos);
    ASSERT_NE(sequentialErr.find("Failed to find match for field"), std::string::npos);
    std::string out, err;
    EXPECT_EQ(openWith(GetParam(), out, err), sequential);
    EXPECT_EQ(out, sequentialOut);
    EXPECT_EQ(err, sequentialErr);
}

// 16 is more than the set's four layers and three scans together, so threads outnumber the work.
// The lambda names the cases threads_2, threads_4 and threads_16.
INSTANTIATE_TEST_SUITE_P(Concurrency, ParallelOpening, ::testing::Values(2, 4, 16),
                         [](const auto& tc) { return "threads_" + std::to_string(tc.param); });

// Both streams into one file, as `2>&1` or a terminal has them: the order
// across them at any thread count is that of ORNA_THREADS=1. The host prints
// the library's messages unbuffered; the tool passes both streams' to its
// standard error through a message sink.
struct OneFileCase {
    const char* name;
    const char* program;
    const char* command;  // before the base file
    int threads;
};

void PrintTo(const OneFileCase& c, std::ostream* os) { *os << c.name; }

class MessagesInOneFile : public ::testing::TestWithParam<OneFileCase> {};

TEST_P(MessagesInOneFile, KeepTheSequentialOrderAcrossStreams) {
    const OneFileCase& c = GetParam();
    orna::test::TempDir dir, logs;
    const std::string base = writeParallelSet(dir);
    const auto run = [&](int threads) {
        removeConversions(dir);
        orna::test::RunOptions options;
        // The thread count reaches both programs through the environment; no argument carries it.
        options.env = {"ORNA_THREADS=" + std::to_string(threads)};
        // Standard error joins standard output in one stream, which preserves the order in which
        // the two were written.
        options.err = orna::test::Stream::withOut;
        std::vector<std::string> args{base};
        // The tool is run as open followed by the base file, the host with the base file alone.
        if (*c.command) args.insert(args.begin(), c.command);
        const orna::test::ToolRun ran = orna::test::runProgram(c.program, args, options);
        EXPECT_EQ(ran.status, 0) << c.program << " with " << threads << " threads";
        return ran.out;
    };
    const std::string sequential = run(1);
    // The comparison needs a message from each stream, in an order that can go wrong: PCL's
    // warning first, then a line of the library after it.
    const std::size_t warned = sequential.find("Failed to find match for field 'rgb'.");
    ASSERT_NE(warned, std::string::npos) << sequential;
    ASSERT_NE(sequential.find("No puntos leidos", warned), std::string::npos) << "a message follows the warning";
    EXPECT_EQ(run(c.threads), sequential);
}

INSTANTIATE_TEST_SUITE_P(Concurrency, MessagesInOneFile,
                         ::testing::Values(OneFileCase{"host_threads_2", ORNA_MESSAGE_HOST, "", 2},
                                           OneFileCase{"host_threads_4", ORNA_MESSAGE_HOST, "", 4},
                                           OneFileCase{"host_threads_16", ORNA_MESSAGE_HOST, "", 16},
                                           OneFileCase{"tool_threads_2", ORNA_TOOL, "open", 2},
                                           OneFileCase{"tool_threads_4", ORNA_TOOL, "open", 4},
                                           OneFileCase{"tool_threads_16", ORNA_TOOL, "open", 16}),
                         orna::test::caseName);

// Counts the CPUs in the calling thread's affinity mask, where 0 means the caller. If the mask
// cannot be read, it falls back on hardware_concurrency(), raised to at least 1 because that may
// return 0.
unsigned usableCpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? static_cast<unsigned>(CPU_COUNT(&allowed))
                                                                 : std::max(1u, std::thread::hardware_concurrency());
}

TEST(HostApi, StepThreadsFollowTheRequestTheEnvironmentAndTheSteps) {
    // Expected defaults are worked out from this machine, as it may have fewer cores than steps: 4
    // steps on 2 cores give 2.
    const unsigned hardware = usableCpus();
    struct Case {
        std::size_t steps;
        int requested;
        const char* environment;  // null: unset
        unsigned expected;
    };
    const Case cases[] = {
        {4, 2, "8", 2},      // a request wins over the environment
        {4, 9, nullptr, 4},  // never more than the steps
        {0, 3, nullptr, 1},  // never less than one
        {4, 0, "1", 1},      // ORNA_THREADS=1: sequential
        {4, 0, "3", 3},
        {4, 0, "abc", std::min<unsigned>(4, hardware)},  // not a number: the default
        {4, 0, "-2", std::min<unsigned>(4, hardware)},
        {4, 0, "2x", std::min<unsigned>(4, hardware)},
        {100, 0, nullptr, std::min<unsigned>(100, hardware)},
    };
    const char* saved = std::getenv("ORNA_THREADS");
    // Copied, since setenv below may invalidate what getenv returned; saved is afterwards used
    // only to tell set from unset.
    const std::string keep = saved ? saved : "";
    for (const Case& c : cases) {
        if (c.environment) ::setenv("ORNA_THREADS", c.environment, 1);
        else ::unsetenv("ORNA_THREADS");
        // An expectation, not an assertion, so a failing case does not leave the loop and skip
        // restoring the environment.
        EXPECT_EQ(ornapcl::stepThreads(c.steps, c.requested), c.expected)
            << c.steps << " steps, " << c.requested << " requested, env " << (c.environment ? c.environment : "-");
    }
    if (saved) ::setenv("ORNA_THREADS", keep.c_str(), 1);
    else ::unsetenv("ORNA_THREADS");
}

// A process bound to a few cores (taskset) gets as many threads by default, not the machine's.
TEST(HostApi, StepThreadsByDefaultAreTheCoresTheProcessMayRunOn) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one core to run on";
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the first two CPUs the process may use: a mask of 2, 3 and 5 gives 2 and 3. Picking
    // CPUs 0 and 1 blindly could name ones it is not allowed.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    const char* saved = std::getenv("ORNA_THREADS");
    const std::string keep = saved ? saved : "";
    ::unsetenv("ORNA_THREADS");
    ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
    // 100 steps and no request leave the cores as the only limit, so 2 can come from nothing but
    // the mask.
    const unsigned chosen = ornapcl::stepThreads(100, 0);
    ::sched_setaffinity(0, sizeof before, &before);
    if (saved) ::setenv("ORNA_THREADS", keep.c_str(), 1);
    EXPECT_EQ(chosen, 2u);
}

TEST(HostApi, HostBuiltAgainstThePreviousHeaderStillWorks) {
    orna::test::TempDir dir;
    const std::string base = dir.write("s.ply", asciiLayer(3, 1));
    dir.write("s.THERMAL.ply", binaryLayer(3, 5, false, true));
    orna::test::RunOptions options;
    // The library's messages on standard output are dropped; the host reports its answers on
    // standard error, which is compared whole.
    options.out = orna::test::Stream::discarded;
    const orna::test::ToolRun host = orna::test::runProgram(ORNA_PREVIOUS_HOST, {base}, options);
    ASSERT_EQ(host.status, 0) << host.err;

    std::unique_ptr<Wrapper> w;
    orna::test::captureStdout([&] { w = std::make_unique<Wrapper>(base.c_str()); });
    char expected[512];
    std::string text;
    // The same lines the host prints, filled in from today's library. There is no REFLECTANCE
    // companion, hence the fixed -1.
    std::snprintf(expected, sizeof expected, "layers %llu rgb %d thermal %d reflectance %d other %d\n",
                  static_cast<unsigned long long>(w->nmodos()), w->hayRGB(), w->hayThermal(), -1, w->hayAcoustic());
    text += expected;
    for (int i = 0; i < 2; ++i) {
        std::snprintf(expected, sizeof expected, "layer %d first %.6f %.6f %.6f %d %d %d\n", i, w->X(i, 0), w->Y(i, 0),
                      w->Z(i, 0), w->R(i, 0), w->G(i, 0), w->B(i, 0));
        text += expected;
    }
    EXPECT_EQ(host.err, text);
    // Makes sure the companion was found at index 1, so that equal texts do not both say there is
    // none.
    EXPECT_NE(text.find("thermal 1"), std::string::npos);
}

// The option and result types as the earlier header lays them out: what the
// host sets arrives, what it gets back fits, and both equal today's calls.
TEST(HostApi, HostBuiltBeforeTheOptionsGrewGetsWhatItAsksFor) {
    orna::test::TempDir dir;
    const std::string base = dir.write("s.ply", asciiLayer(3, 1));
    dir.write("s.THERMAL.ply", binaryLayer(3, 5, false, true));
    // One column by two rows, with a last matrix row that moves points by 10, 20, 30, so that
    // using the pose or not shows in the coordinates. The block ends in a line end: its two points
    // follow at once.
    const std::string scanBlock = "1\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n10 20 30 1\n";
    const std::string scan = dir.write(
        "s.ptx", scanBlock + "1 2 3 0.5 9 8 7\n4 5 6 0.25 1 2 3\n" + scanBlock + "7 8 9 0.75 4 5 6\n0 0 0 0.5 0 0 0\n");
    // Only paths are passed, the last one being the file to write, so the host's options are its
    // own and the ones below have to match them.
    const orna::test::ToolRun host = orna::test::runProgram(ORNA_EARLIER_HOST, {base, scan, dir.path() + "/host.ply"});
    ASSERT_EQ(host.status, 0) << host.out << host.err;

    TORVEN_PCL::OpenOptions open;
    open.convertPtx = false;
    open.threads = 2;
    open.shift = {TORVEN_PCL::ShiftMode::given, 1000.0, -250.0, 0.5};
    std::unique_ptr<Wrapper> set;
    orna::test::captureStdout([&] { set = std::make_unique<Wrapper>(Wrapper::open(base.c_str(), open)); });
    double shift[3];
    ASSERT_TRUE(set->layerShift(0, shift));
    TORVEN_PCL::ConvertOptions convert;
    convert.intensityColour = false;
    convert.allScans = true;
    convert.registered = true;
    // Named, not a temporary: output keeps a bare pointer to its characters, which must stay alive
    // through the conversion.
    const std::string ours = dir.path() + "/ours.ply";
    convert.output = ours.c_str();
    TORVEN_PCL::ConvertResult r;
    orna::test::captureStdout([&] { r = Wrapper::convertScan(scan.c_str(), convert); });
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.scans, 2);

    // The library's own messages come between the host's lines.
    char opened[256];
    std::snprintf(opened, sizeof opened, "open: layers %d points %lld shift %.3f %.3f %.3f told 0\n", set->layerCount(),
                  static_cast<long long>(set->layerPoints(0)), shift[0], shift[1], shift[2]);
    char converted[256];
    std::snprintf(converted, sizeof converted,
                  "convert: ok 1 scans %d declared %lld written %lld error '' progress yes guards intact\n", r.scans,
                  static_cast<long long>(r.declaredPoints), static_cast<long long>(r.writtenPoints));
    EXPECT_NE(host.out.find(opened), std::string::npos) << host.out;
    EXPECT_NE(host.out.find(converted), std::string::npos) << host.out;
    // Checks the text built from our own answers too: both sides could agree on a shift that is
    // not the one asked for.
    EXPECT_NE(std::string(opened).find("shift 1000.000 -250.000 0.500"), std::string::npos);
    // The host and this test converted the same scan to different files, which must match byte for
    // byte.
    EXPECT_EQ(orna::test::readFile(dir.path() + "/host.ply"), orna::test::readFile(ours));
}

}  // namespace

namespace {

// The names hosts show (the tool's table and JSON, the Python package) come from one place.
TEST(HostApiNames, KindsAndFormatsHaveTheirNames) {
    using W = TORVEN_PCL::PointCloudWrapper;
    const std::pair<TORVEN_PCL::LayerKind, const char*> kinds[] = {
        {LayerKind::geometry, "geometry"}, {LayerKind::rgb, "rgb"},
        {LayerKind::thermal, "thermal"},   {LayerKind::reflectance, "reflectance"},
        {LayerKind::other, "other"},       {LayerKind::custom, "custom"},
        {LayerKind::marker, "marker"}};
    for (const auto& [kind, name] : kinds) EXPECT_STREQ(W::kindName(kind), name);
    // No name is null, not an empty string, so callers have to test for it before printing.
    EXPECT_EQ(W::kindName(LayerKind::none), nullptr);
    EXPECT_STREQ(W::formatName(LayerFormat::ascii), "ascii");
    EXPECT_STREQ(W::formatName(LayerFormat::binaryLittleEndian), "binary_little_endian");
    EXPECT_STREQ(W::formatName(LayerFormat::binaryBigEndian), "binary_big_endian");
    // unknown is what a file without a header and the marker get, none what a bad index gets;
    // neither has a name.
    EXPECT_EQ(W::formatName(LayerFormat::unknown), nullptr);
    EXPECT_EQ(W::formatName(LayerFormat::none), nullptr);
}

}  // namespace

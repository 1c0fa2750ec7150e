// One layer read in chunks on several threads against the same file read
// front to back on one: chunk boundaries at every byte of small files, at
// 1, 2, 3 and 16 threads, give the same points, counts, boxes, facts and
// messages. And the pool the chunks run on.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/capture_set.h"
#include "layer_compare.h"
#include "loading/chunked_layer.h"
#include "platform/work_pool.h"
#include "ply_builder.h"
#include "test_support.h"
#include "text/line_reader.h"

namespace {

using orna::test::PlyBuilder;
using orna::test::PlyEncoding;
using ornapcl::DataReading;
using ornapcl::Shift;
using ornapcl::WorkPool;

// One thread is in the list because a pool of one still gets a chunk size: the chunked path is
// compared with the front-to-back read even where nothing runs at once.
constexpr unsigned kThreadCounts[] = {1, 2, 3, 16};
const Shift kNoShift{};
const Shift kSomeShift{1000.5, -2000.25, 3.0};

// The whole file is held as bytes and handed to the reader together with tagPath, so a case can be
// read under a layer name without being written to disk. The defaults describe a lone, untagged,
// unshifted layer; a case spells out just what differs.
struct ChunkCase {
    const char* name;
    std::string file;
    const char* tagPath = "/s/layer.ply";
    bool multiLayer = false;
    Shift shift{};
};
// GoogleTest finds this by argument-dependent look-up and prints it for a failing parameter,
// instead of a dump of the object's bytes.
void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

// `declared` goes into the header and is not checked against `lines`, so a case can promise more
// vertices than its data holds.
std::string asciiFile(const std::vector<std::string>& properties, std::uint64_t declared, const std::string& lines) {
    PlyBuilder ply;
    ply.element("vertex", declared).properties(properties);
    return ply.data(lines).str();
}

std::vector<ChunkCase> chunkCases() {
    std::vector<ChunkCase> cases;
    // What the PTX converter writes: an empty face element after the vertices, no final line end.
    cases.push_back({"converter_form", [] {
                         // The numbers mix a negative zero, exponents and a leading plus, so that
                         // at small chunk sizes a boundary falls inside each spelling. With no
                         // final line end, the last vertex ends where the data does.
                         PlyBuilder ply;
                         ply.element("vertex", 6).properties(orna::test::kPlyXyzRgb).property("uchar alpha");
                         ply.element("face", 0).property("list uchar int vertex_indices");
                         return ply
                             .data(
                                 "1.500000 -2.250000 3.000000 255 0 7 255\n-0.000000 12.5 7 1 2 3 255\n0.1 0.2 0.3 "
                                 "4 5 6 255\n100 200 300 9 8 7 255\n-1e3 2e-3 +4 250 251 252 255\n7 8 9 10 11 12 255")
                             .str();
                     }()});
    cases.push_back({"crlf", [] {
                         PlyBuilder ply;
                         // With two-byte line ends a boundary can fall between the carriage return
                         // and the line feed, and neither half may then count as a line of its
                         // own.
                         ply.lineEnd("\r\n").element("vertex", 5).properties(orna::test::kPlyXyzRgb);
                         for (int i = 0; i < 5; ++i) ply.record(i * 1.25, -i, i * i, 10 * i, 20 * i, 30 * i);
                         return ply.str();
                     }()});
    // Twelve vertices are declared and there are twelve lines, but only nine hold any number. How
    // a blank or short line counts must therefore not depend on which chunk it falls in.
    cases.push_back({"blank_and_short_lines",
                     asciiFile(orna::test::kPlyXyzRgb, 12,
                               "1 2 3 4 5 6\n\n7\n8 9\n\n  10 11 12 13 14 15\n16 17 18 19\n20 21 22 23 24 25 26 27\n"
                               "28  29 30 31 32 33\n \n34 35 36 37 38 39\n40 41 42 43 44 45\n")});
    // The face lines are plain numbers too, so a chunk starting among them cannot tell them from
    // vertices by their look. Only the first four lines may become points, which depends on the
    // lines counted before the chunk.
    cases.push_back({"elements_after_vertices", [] {
                         PlyBuilder ply;
                         ply.element("vertex", 4).properties(orna::test::kPlyXyzRgb);
                         ply.element("face", 3).property("list uchar int vertex_indices");
                         for (int i = 0; i < 4; ++i) ply.record(i, i + 0.5, -i, i, 2 * i, 3 * i);
                         return ply.data("3 0 1 2\n3 1 2 3\n4 0 1 2 3\n").str();
                     }()});
    // Two camera lines come first, so the first vertex is the data's third line, and chunks that
    // begin earlier must not place those lines as points.
    cases.push_back({"elements_before_vertices", [] {
                         PlyBuilder ply;
                         ply.element("camera", 2).property("float view_px");
                         ply.element("vertex", 4).properties(orna::test::kPlyXyzRgb);
                         ply.recordOf("camera", {1.5}).recordOf("camera", {2.5});
                         for (int i = 0; i < 4; ++i) ply.record(i, i + 0.5, -i, i, 2 * i, 3 * i);
                         return ply.str();
                     }()});
    // Twenty vertices are declared and the data stops in the third, after four of its six columns.
    cases.push_back({"cut_off_without_line_end",
                     asciiFile(orna::test::kPlyXyzRgb, 20, "1 2 3 4 5 6\n7 8 9 10 11 12\n13 14 15 16")});
    // The list's length moves the columns from line to line: in "2 7 8 1 2 3" x is the fourth
    // number, in "0 4 5 6" the second. The last of the five lines is blank.
    cases.push_back({"lists_before_the_columns", asciiFile({"list uchar int ids", "float x", "float y", "float z"}, 5,
                                                           "2 7 8 1 2 3\n0 4 5 6\n3 1 1 1 7 8 9\n1 5 10 11 12\n\n")});
    // With small chunks some lines stand alone, so a chunk may have no finite point to give to the
    // box. Zero and negative zero compare equal, so which one a minimum keeps can depend on the
    // order of merging. 1e39 is beyond the range of a float.
    cases.push_back(
        {"non_finite_coordinates",
         asciiFile(orna::test::kPlyXyz, 7, "nan 1 2\n-0 -0 -0\ninf -inf 3\n0 0 0\n1e39 -1e39 4\n-0 5 nan\n2 2 2\n")});
    // Raw intensities: greys over the range of the values read.
    cases.push_back({"raw_intensity",
                     asciiFile({"float x", "float y", "float z", "float scalar_Intensity"}, 6,
                               "1 2 3 1200\n4 5 6 -40\n7 8 9 nan\n1 1 1 3000\n2 2 2 17\n3 3 3 5\n"),
                     "/s/layer.REFLECTANCE.ply"});
    // This is the one case with multiLayer set, and its path carries no kind word.
    cases.push_back({"untagged_grey_in_a_set",
                     asciiFile(orna::test::kPlyXyzRgb, 3, "1 2 3 4 5 6\n7 8 9 10 11 12\n1 1 1 1 1 1\n"), "/s/layer.ply",
                     true});
    // The first vertex equals the shift on each axis, so it lies at a difference of exactly zero,
    // while the last is hundreds of thousands away in x and y.
    cases.push_back({"shifted",
                     asciiFile(orna::test::kPlyXyz, 4, "1000.5 -2000.25 3\n1001 -2001 4\n0 0 0\n7e5 8e5 9e5\n"),
                     "/s/layer.ply", false, kSomeShift});
    // Three vertices are declared and no data byte follows the header, so there is nothing to
    // divide into chunks.
    cases.push_back({"header_only", asciiFile(orna::test::kPlyXyz, 3, "")});
    // A cut of zero means the whole file; any other value goes to truncated() along with the index
    // of the last record.
    const auto binary = [](PlyEncoding encoding, const std::vector<std::string>& properties, int records,
                           std::size_t cut) {
        PlyBuilder ply(encoding);
        ply.element("vertex", static_cast<std::uint64_t>(records)).properties(properties);
        for (int i = 0; i < records; ++i) {
            // Record 4 has a NaN for y, which puts one non-finite point among finite ones: (-1,
            // NaN, -6). The cases that use this all have more than five records.
            std::vector<double> values = {i * 0.5 - 3, i == 4 ? std::nan("") : i * 2.0, -i * 1.5};
            // Values past the coordinates stay within 0 to 255, so they fit uchar, ushort and
            // float columns alike. Record 7 has (7 * 37 + 3) % 256 = 6 in its fourth column.
            for (std::size_t k = 3; k < properties.size(); ++k)
                values.push_back(static_cast<double>((i * 37 + k) % 256));
            ply.record(values);
        }
        return cut == 0 ? ply.str() : ply.truncated(static_cast<std::size_t>(records) - 1, cut);
    };
    cases.push_back({"binary_float_uchar", binary(PlyEncoding::binaryLittleEndian, orna::test::kPlyXyzRgb, 23, 0)});
    cases.push_back({"binary_float_uchar_shifted",
                     binary(PlyEncoding::binaryLittleEndian, orna::test::kPlyXyzRgb, 23, 0), "/s/layer.ply", false,
                     kSomeShift});
    // A record takes 3 * 8 + 3 * 2 = 30 bytes, so small chunks split single doubles, whose bytes
    // must be joined before they are swapped.
    cases.push_back({"binary_big_endian_doubles",
                     binary(PlyEncoding::binaryBigEndian,
                            {"double x", "double y", "double z", "ushort red", "ushort green", "ushort blue"}, 17, 0)});
    cases.push_back(
        {"binary_cut_inside_a_record", binary(PlyEncoding::binaryLittleEndian, orna::test::kPlyXyzRgb, 19, 7)});
    cases.push_back({"binary_elements_before_vertices", [] {
                         PlyBuilder ply(PlyEncoding::binaryLittleEndian);
                         // A camera record is 8 + 1 bytes, so the vertices begin 27 bytes into the
                         // data, and record boundaries must be counted from there and not from the
                         // first data byte.
                         ply.element("camera", 3).property("double view_px").property("uchar flag");
                         ply.element("vertex", 9).properties(orna::test::kPlyXyzRgb);
                         for (int i = 0; i < 3; ++i) ply.recordOf("camera", {i * 1.5, 1.0 * i});
                         for (int i = 0; i < 9; ++i) ply.record(i, -i, i * 0.25, i, i + 1, i + 2);
                         return ply.str();
                     }()});
    cases.push_back({"binary_list_before_vertices", [] {
                         PlyBuilder ply(PlyEncoding::binaryLittleEndian);
                         // The first note takes 1 + 2 * 4 = 9 bytes and the second only its count
                         // byte, so the vertices start at byte 10. That offset can be found only
                         // by walking the lists, not by multiplying a record size.
                         ply.element("note", 2).property("list uchar int items");
                         ply.element("vertex", 6).properties(orna::test::kPlyXyz);
                         ply.recordOf("note", {2, 5, 6}).recordOf("note", {0});
                         for (int i = 0; i < 6; ++i) ply.record(i, i, i);
                         return ply.str();
                     }()});
    // The intensities run from 3 in the first record to 228 in the fourteenth, so the range spans
    // nearly the whole file.
    cases.push_back({"binary_raw_intensity", binary(PlyEncoding::binaryLittleEndian,
                                                    {"float x", "float y", "float z", "float intensity"}, 15, 0)});
    return cases;
}

// Reads the case's file at every chunk size from 1 byte to the whole data on
// `threads` threads; "" when every read is the front-to-back one.
std::string everyChunkSize(const ChunkCase& c, unsigned threads) {
    // The empty DataReading gives the front-to-back read that all chunked reads are held against.
    const orna::test::LayerOutcome expected = orna::test::readLayerBytes(c.file, c.tagPath, c.multiLayer, c.shift, {});
    WorkPool pool(threads);
    // The limit is the file's size, header included, so the last sizes exceed the data and leave
    // it in a single chunk. The same pool serves each read, so one read must leave it fit for the
    // next.
    for (std::size_t chunk = 1; chunk <= c.file.size(); ++chunk) {
        const orna::test::LayerOutcome got =
            orna::test::readLayerBytes(c.file, c.tagPath, c.multiLayer, c.shift, DataReading{&pool, chunk});
        const std::string difference = orna::test::layerDifference(expected, got);
        // Stopping at the first difference reports the smallest chunk size that fails, which is
        // the easiest to trace by hand.
        if (!difference.empty()) return "chunks of " + std::to_string(chunk) + " bytes: " + difference;
    }
    return "";
}

// The plain TESTs below share this name but not this fixture. The parameterized ones run as
// Files/ChunkBoundaries, so a filter of ChunkBoundaries.* picks only the plain ones.
class ChunkBoundaries : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkBoundaries, GiveTheLayerOfOneThread) {
    for (const unsigned threads : kThreadCounts)
        EXPECT_EQ(everyChunkSize(GetParam(), threads), "") << threads << " threads";
}

// The case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ChunkBoundaries, ::testing::ValuesIn(chunkCases()),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Lines over the 1 MiB a line is read to, their columns before and past the
// cut, and lines of exactly that length and one more: chunk boundaries just
// before, at and after each of their ends.
TEST(ChunkBoundaries, LinesOverTheCapAreCutAsOneThreadCutsThem) {
    constexpr std::size_t kMax = ornapcl::LineReader::kMaxLine;
    std::vector<std::string> lines = {"1 2 3 4 5 6", "7 8 9 10 11 12"};
    // The prefix is 15 bytes long, so kMax - 15 of the eights lie before the cut.
    lines.push_back("13 14 15 16 17 " + std::string(kMax, '8'));          // blue cut, but read as far as it goes
    lines.push_back("19 20 21 " + std::string(kMax, '9') + " 22 23");     // green and blue past the cut
    // The prefix is 18 bytes long, which the repeat count makes up for: 18 + (kMax - 18) = kMax,
    // the line end not counted.
    lines.push_back("24 25 26 27 28 29 " + std::string(kMax - 18, '0'));  // exactly the cap
    lines.push_back("30 31 32 33 34 35 " + std::string(kMax - 17, '1'));  // one byte over
    lines.push_back("36 37 38 39 40 41");
    lines.push_back("42 " + std::string(kMax + 5, '3'));  // the last line, no line end, over the cap
    std::string text;
    std::vector<std::size_t> ends;  // of each line, from the data's first byte
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i] + (i + 1 < lines.size() ? "\n" : "");
        // An end is the offset just past the line feed: 12 after the first line's 11 characters,
        // 27 after the second. The last line has no line feed, so its end is the data's size.
        ends.push_back(text.size());
    }
    const std::string file = asciiFile(orna::test::kPlyXyzRgb, lines.size(), text);
    const orna::test::LayerOutcome expected = orna::test::readLayerBytes(file, "/s/layer.ply", false, kNoShift, {});
    // Without this check the comparisons below could all pass on a file that never reached the
    // case of a column lost to the cut.
    ASSERT_NE(ornapcl::factsOf(expected.read.cloud)->error, "") << "a line's columns lie past the cut";
    // (The short lines' ends are the small files' business: chunks of a few
    // bytes over megabytes are only slow.)
    std::set<std::size_t> chunks = {kMax - 1, kMax, kMax + 1, kMax + 2, 4096};
    // A chunk size equal to an end puts the first boundary right there; end - 1 parts a line from
    // its line feed. The set drops sizes that come up twice.
    for (const std::size_t end : ends)
        if (end > kMax)
            for (const std::size_t near : {end - 1, end, end + 1, end + 2}) chunks.insert(near);
    for (const unsigned threads : {2u, 3u}) {
        WorkPool pool(threads);
        for (const std::size_t chunk : chunks) {
            const orna::test::LayerOutcome got =
                orna::test::readLayerBytes(file, "/s/layer.ply", false, kNoShift, DataReading{&pool, chunk});
            EXPECT_EQ(orna::test::layerDifference(expected, got), "")
                << chunk << "-byte chunks, " << threads << " threads";
        }
    }
}

// A large layer: thousands of chunks, many threads, the faults of its pages
// taken where its points are placed.
TEST(ChunkBoundaries, ManyChunksOnManyThreadsPlaceEveryPoint) {
    for (const PlyEncoding encoding : {PlyEncoding::ascii, PlyEncoding::binaryLittleEndian}) {
        PlyBuilder ply(encoding);
        constexpr int kPoints = 200000;
        ply.element("vertex", kPoints).properties(orna::test::kPlyXyzRgb);
        // Each point can be told from the others: y is -i, exact in a float at this size, and red
        // and green hold the low 16 bits of i. Point 70000 has red 112 and green 17, so a point
        // put in the wrong place shows up.
        for (int i = 0; i < kPoints; ++i) ply.record(i * 0.001, -i, (i % 977) * 0.5, i % 256, i / 256 % 256, 7);
        const std::string file = ply.str();
        const orna::test::LayerOutcome expected = orna::test::readLayerBytes(file, "/s/layer.ply", false, kNoShift, {});
        // Two reads that both failed would compare as equal; this makes sure the reference holds
        // all the points.
        ASSERT_EQ(expected.read.pointsRead, kPoints);
        WorkPool pool(16);
        for (const std::size_t chunk : {std::size_t{997}, std::size_t{65536}}) {
            const orna::test::LayerOutcome got =
                orna::test::readLayerBytes(file, "/s/layer.ply", false, kNoShift, DataReading{&pool, chunk});
            EXPECT_EQ(orna::test::layerDifference(expected, got), "") << chunk;
        }
    }
}

// ------------------------------------------------------------------ the pool

TEST(WorkPool, NestedRunsNeverUseMoreThreadsThanGiven) {
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
        WorkPool pool(threads);
        std::mutex lock;
        std::set<std::thread::id> seen;
        // `running` is the number of tasks busy now, `most` its peak and `done` the total
        // finished.
        std::atomic<int> running{0}, most{0}, done{0};
        const auto busy = [&] {
            const int now = ++running;
            // Raises `most` to `now` without a lock. A failed exchange reloads `was`, so the loop
            // ends once another thread has stored a value at least as high: with now = 3 and a
            // stored 4, there is nothing left to do.
            for (int was = most; now > was && !most.compare_exchange_weak(was, now);) {}
            {
                const std::lock_guard<std::mutex> hold(lock);
                seen.insert(std::this_thread::get_id());
            }
            // The sleep keeps tasks busy long enough for other threads to join; with instant tasks
            // the calling thread might finish them all and the check for spreading would fail.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            --running;
        };
        // An opening's steps, each with chunks of its own.
        pool.run(5, [&](std::size_t) {
            // The inner run is called from a task of the same pool. With one thread it can end
            // only if that thread works the inner tasks itself rather than waiting for another.
            pool.run(40, [&](std::size_t) {
                busy();
                ++done;
            });
        });
        EXPECT_EQ(done, 200) << threads;
        // The distinct ids are a stricter bound than the peak: a pool that replaced its threads
        // between runs could keep `most` low and still fail here.
        EXPECT_LE(seen.size(), threads);
        EXPECT_LE(most, static_cast<int>(threads));
        if (threads > 1) {
            EXPECT_GT(seen.size(), 1u) << "the work spread over the threads";
        }
    }
}

TEST(WorkPool, StartsNoThreadForOneTask) {
    WorkPool pool(8);
    std::thread::id ran;
    pool.run(1, [&](std::size_t) { ran = std::this_thread::get_id(); });
    // A default thread id equals no running thread's, so this also fails if the task never ran.
    EXPECT_EQ(ran, std::this_thread::get_id());
    std::vector<std::size_t> order;
    WorkPool one(1);
    // `order` needs no lock because the tasks all run on the calling thread, whose id `ran` holds
    // from the run above.
    one.run(6, [&](std::size_t i) {
        EXPECT_EQ(std::this_thread::get_id(), ran);
        order.push_back(i);
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

TEST(WorkPool, AFailedTaskLeavesTheRunOnceTheOthersHaveEnded) {
    for (const unsigned threads : {1u, 4u}) {
        WorkPool pool(threads);
        std::atomic<int> started{0}, ended{0};
        const auto failing = [&](std::size_t i) {
            ++started;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            // Task 3 has counted itself as started but never reaches the count of ended tasks,
            // which is why the two must differ by exactly one after the run.
            if (i == 3) throw std::runtime_error("task 3");
            ++ended;
        };
        EXPECT_THROW(pool.run(1000, failing), std::runtime_error);
        EXPECT_EQ(started, ended + 1) << "every task started has ended";
        // One thread starts only tasks 0 to 3. With four, others may begin between the throw and
        // the moment they notice it, so the limit is loose, yet far below 1000.
        EXPECT_LT(started, 100) << "the tasks not started are dropped";
        // The pool still serves.
        std::atomic<int> again{0};
        // A failure kept from the earlier run would throw again here or drop some of the ten
        // tasks.
        pool.run(10, [&](std::size_t) { ++again; });
        EXPECT_EQ(again, 10);
    }
}

// ------------------------------------------------------------------ openings

// A capture set of four layers, ASCII and binary, read in chunks of 61
// bytes: the opening on one thread and on many, messages of both streams
// included, are one opening.
TEST(ChunkBoundaries, AnOpeningOnManyThreadsIsTheOpeningOnOne) {
    orna::test::TempDir dir;
    const auto layer = [](PlyEncoding encoding, int seed, bool colour) {
        PlyBuilder ply(encoding);
        ply.element("vertex", 300).properties(colour ? orna::test::kPlyXyzRgb : orna::test::kPlyXyz);
        for (int i = 0; i < 300; ++i) {
            std::vector<double> v = {i * 0.25 + seed, -i * 1.5, (i * seed % 101) * 0.125};
            // Green holds the layer's seed, so points of one layer placed in another would differ.
            // Point 299 of seed 2 has the colour 43, 2, 212.
            if (colour) v.insert(v.end(), {double(i % 256), double(seed), double(255 - i % 256)});
            ply.record(v);
        }
        return ply.str();
    };
    const std::string base = dir.write("site.ply", layer(PlyEncoding::ascii, 1, false));
    dir.write("site.RGB.ply", layer(PlyEncoding::binaryLittleEndian, 2, true));
    dir.write("site.THERMAL.ply", layer(PlyEncoding::ascii, 3, true));
    dir.write("site.REFLECTANCE.ply", layer(PlyEncoding::binaryBigEndian, 4, false));

    const auto open = [&](int threads, ornapcl::CapturedMessages& messages) {
        TORVEN_PCL::OpenOptions options;
        options.threads = threads;
        // The capture has to exist before the reading starts, and its messages are taken while it
        // is still alive, hence the out-parameter beside the returned set.
        ornapcl::MessageCapture capture;
        ornapcl::CaptureSetRead set = ornapcl::readCaptureSet(base.c_str(), options, 61);
        messages = capture.messages();
        return set;
    };
    ornapcl::CapturedMessages sequentialMessages;
    const ornapcl::CaptureSetRead sequential = open(1, sequentialMessages);
    // The base and its three companions must all be found, or the loop below would compare fewer
    // layers than intended.
    ASSERT_EQ(sequential.layers.size(), 4u);
    for (const int threads : {2, 3, 16}) {
        ornapcl::CapturedMessages messages;
        const ornapcl::CaptureSetRead set = open(threads, messages);
        EXPECT_EQ(set.descriptions, sequential.descriptions);
        ASSERT_EQ(set.layers.size(), sequential.layers.size());
        // Only the layers are compared here; the second member of each outcome is left empty, as
        // messages belong to the whole opening and are compared after the loop.
        for (std::size_t i = 0; i < set.layers.size(); ++i)
            EXPECT_EQ(orna::test::layerDifference({sequential.layers[i], {}}, {set.layers[i], {}}), "")
                << "layer " << i << ", " << threads << " threads";
        // Output is compared as a whole, so messages from layers read at the same time must also
        // come in the order one thread gives them.
        EXPECT_EQ(messages.output(), sequentialMessages.output()) << threads;
        EXPECT_EQ(messages.warnings(), sequentialMessages.warnings()) << threads;
    }
}

}  // namespace

// PLY reading speed and peak memory: our reader against baselines timed in the same run.
//
//   orna_bench [--sizes=1M,10M] [--reps=3] [--dir=/tmp] [--no-memory] [--keep] [--shift-only]
//
// For every size N it writes an ASCII file in the converter's form and a
// binary little-endian file with the same points, then times
//   ASCII:  orna (leerFicheroPLY_PCL), ref (getline + string tokens + atof),
//           pcl (pcl::PLYReader), floor (fast_float over every number, nothing else);
//   binary: orna, pcl, floor (block reads and a copy of every record into a point array);
//   and for both, shift: orna's read with a coordinate shift, as an opening applies one
//   (--shift-only: those two readers alone, for many repetitions in little time).
// Each reader's peak memory is measured once in a child process of its own
// (VmHWM minus the resident size just before the read).
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <fast_float/fast_float.h>
#include <pcl/console/print.h>
#include <pcl/io/ply_io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "ORNA_TOOL_PCL.h"
#include "bench_harness.h"
#include "cloud/wrapper_access.h"
#include "loading/ply_layer_reader.h"

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

using orna::bench::median;
using orna::bench::parseSizes;
using orna::bench::silenceStdout;

// ---------------------------------------------------------------- input files

struct Files {
    std::string ascii;
    std::string binary;
};

// Writes both files from one series of draws, so point i is the same in each and the readers'
// clouds can be compared. The fixed seed gives the same points on every run.
Files writeFiles(const std::string& dir, std::uint64_t n) {
    Files files{dir + "/cloud_" + std::to_string(n) + ".ply", dir + "/cloud_" + std::to_string(n) + "_bin.ply"};
    std::FILE* a = std::fopen(files.ascii.c_str(), "wb");
    std::FILE* b = std::fopen(files.binary.c_str(), "wb");
    if (!a || !b) {
        std::fprintf(stderr, "cannot write in %s\n", dir.c_str());
        std::exit(1);
    }
    // This header ends without a line break because each row below begins with one; the last row
    // of the file therefore has none after it.
    std::fprintf(a,
                 "ply\nformat ascii 1.0\nelement vertex %llu\nproperty float x\nproperty float y\nproperty float z\n"
                 "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
                 "element face 0\nproperty list uchar int vertex_indices\nend_header",
                 static_cast<unsigned long long>(n));
    // Here the line break belongs to the header: the first record starts at the very next byte.
    std::fprintf(b,
                 "ply\nformat binary_little_endian 1.0\nelement vertex %llu\nproperty float x\nproperty float y\n"
                 "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n",
                 static_cast<unsigned long long>(n));
    // A scan: metres around the scanner, micrometre steps as the converter's %f prints them.
    std::mt19937_64 random(42);
    // The draws are whole micrometres: x and y run from -60 to 60 m and z from -3 to 25 m. A draw
    // of -2500000 becomes -2.5 and prints as -2.500000, so the six decimals of %f lose nothing.
    std::uniform_int_distribution<long long> horizontal(-60000000, 60000000);
    std::uniform_int_distribution<long long> vertical(-3000000, 25000000);
    std::uniform_int_distribution<int> channel(0, 255);
    std::vector<char> text;
    std::vector<unsigned char> raw;
    char line[128];
    for (std::uint64_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(horizontal(random)) / 1e6;
        const double y = static_cast<double>(horizontal(random)) / 1e6;
        const double z = static_cast<double>(vertical(random)) / 1e6;
        const int r = channel(random), g = channel(random), bl = channel(random);
        // Seven numbers a row, the constant 255 as alpha included; main() relies on that when it
        // expects 7 * N numbers from the text floor.
        const int len = std::snprintf(line, sizeof line, "\n%f %f %f %d %d %d 255", x, y, z, r, g, bl);
        text.insert(text.end(), line, line + len);
        const float xyz[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
        // Three 4-byte floats and three colour bytes make 15. The record is put together by hand
        // because a struct of the same members would be padded to 16.
        unsigned char record[15];
        std::memcpy(record, xyz, sizeof xyz);  // the bench runs on little-endian machines
        record[12] = static_cast<unsigned char>(r);
        record[13] = static_cast<unsigned char>(g);
        record[14] = static_cast<unsigned char>(bl);
        raw.insert(raw.end(), record, record + sizeof record);
        // Flushes when the text passes 8 MiB and again at the last point, without which the tail
        // would be lost. A binary record is shorter than its text row, so the text alone decides.
        if (text.size() > (8u << 20) || i + 1 == n) {
            std::fwrite(text.data(), 1, text.size(), a);
            std::fwrite(raw.data(), 1, raw.size(), b);
            text.clear();
            raw.clear();
        }
    }
    // On disk before any timing: write-back running under the readers skews them.
    std::fflush(a);
    std::fflush(b);
    ::fsync(fileno(a));
    ::fsync(fileno(b));
    std::fclose(a);
    std::fclose(b);
    return files;
}

// ---------------------------------------------------------------- readers

// A read's result, kept alive until the timing is over.
struct Result {
    // Set by the readers that go through the library; the others leave it null and fill cloud
    // instead.
    std::unique_ptr<TORVEN_PCL::PointCloudWrapper> wrapper;
    Cloud cloud;
    double checksum = 0.0;
    std::uint64_t numbers = 0;
    // Hides which of the two holds the points. The pointer is not owning, so it is good only as
    // long as this Result, and a wrapper must already have a layer, since back() needs one.
    const Cloud* points() const { return wrapper ? ornapcl::WrapperAccess::nubes(*wrapper).back().get() : &cloud; }
};

void readOrna(const std::string& path, Result& result) {
    result.wrapper = std::make_unique<TORVEN_PCL::PointCloudWrapper>();
    result.wrapper->leerFicheroPLY_PCL(path.c_str(), false);
}

// What leerFicheroPLY_PCL does, with a shift on every axis subtracted before
// the coordinates become floats (the values do not change its cost).
constexpr ornapcl::Shift kBenchShift{512.0, -256.0, 8.0};

// Calls the layer reader directly, so that the shift can be passed in, and then appends the layer
// as the wrapper's own, which lets points() find it like that of readOrna().
void readShifted(const std::string& path, Result& result) {
    result.wrapper = std::make_unique<TORVEN_PCL::PointCloudWrapper>();
    ornapcl::WrapperAccess::appendLayer(*result.wrapper, ornapcl::readPlyLayer(path.c_str(), path, false, kBenchShift));
}

void readPcl(const std::string& path, Result& result) {
    pcl::PLYReader reader;
    reader.read(path, result.cloud);
}

using orna::bench::split;

// Converting a double outside the range of int is undefined, so such values give INT_MIN, and so
// does NaN, for which both comparisons are false. The open bounds still admit fractions at the
// ends: 2147483647.9 becomes 2147483647.
int truncated(double v) { return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int>(v) : INT_MIN; }
// Keeps the low eight bits without clamping: 300 gives 44, -1 gives 255 and INT_MIN gives 0.
std::uint8_t lowByte(int v) { return static_cast<std::uint8_t>(static_cast<unsigned>(v) & 0xFFu); }

// The rules read literally, with the standard library's plainest tools.
void readReference(const std::string& path, Result& result) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // counter ends up as a column offset. In this bench's header the z line makes it 1, then the
    // blue line stores colour = 1, so the colours are read from columns 3, 4 and 5, just after x,
    // y and z.
    int counter = 0, colour = -1, intensity = -1, declared = 0;
    while (std::getline(in, line)) {
        // The marker line is consumed here, so the next getline already returns the first row.
        if (line.find("end_header") != std::string::npos) break;
        if (line.find('z') != std::string::npos) ++counter;
        if (line.find("blue") != std::string::npos) colour = counter++;
        if (line.find("Intensity") != std::string::npos) intensity = counter++;
        if (line.find("element vertex") != std::string::npos) {
            const auto tokens = split(line, ' ');
            // "element vertex 500" splits into three tokens and the third is the count; a negative
            // count or a line with fewer tokens declares 0 points.
            declared = tokens.size() >= 3 ? std::max(0, std::atoi(tokens[2].c_str())) : 0;
        }
    }
    // Every declared point exists from the start, so a file with too few rows leaves the remaining
    // ones as default-constructed.
    result.cloud = Cloud(static_cast<std::uint32_t>(declared), 1);
    for (int i = 0; i < declared && std::getline(in, line); ++i) {
        const auto tokens = split(line, ' ');
        // A row with too few columns reads as 0.0 in the absent ones instead of indexing past the
        // tokens.
        const auto value = [&tokens](long long k) {
            return k < static_cast<long long>(tokens.size()) ? std::atof(tokens[static_cast<std::size_t>(k)].c_str())
                                                             : 0.0;
        };
        pcl::PointXYZRGB& p = result.cloud.points[static_cast<std::size_t>(i)];
        p.x = static_cast<float>(value(0));
        p.y = static_cast<float>(value(1));
        p.z = static_cast<float>(value(2));
        if (colour != -1) {
            p.r = lowByte(truncated(value(colour + 2LL)));
            p.g = lowByte(truncated(value(colour + 3LL)));
            p.b = lowByte(truncated(value(colour + 4LL)));
        } else if (intensity != -1) {
            // The value passes through float before it is scaled, which can change the last bit of
            // the product. An intensity of 0.5 gives 127.5, cut to 127, in all three channels.
            p.r = p.g = p.b =
                lowByte(truncated(static_cast<double>(static_cast<float>(value(intensity + 2LL))) * 255.0));
        } else {
            p.r = p.g = p.b = 128;
        }
    }
}

// Lower bound for a text reader: block reads and fast_float on every number of
// the data, no tokens, no points.
void readFloor(const std::string& path, Result& result) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    std::vector<char> buffer(1u << 20);
    // Bytes carried over from the previous block; they sit at the front of the buffer and the next
    // read lands behind them.
    std::size_t kept = 0;
    bool inHeader = true;
    double sum = 0.0;
    std::uint64_t count = 0;
    for (;;) {
        // Reached when one unfinished line fills the whole buffer. Without growing, read would be
        // asked for 0 bytes and its answer of 0 would be taken for the end of the file.
        if (kept == buffer.size()) buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd, buffer.data() + kept, buffer.size() - kept);
        // A read error ends the loop the same way as the end of the file, after what is in the
        // buffer has been parsed.
        const bool last = got <= 0;
        const std::size_t size = kept + (got > 0 ? static_cast<std::size_t>(got) : 0);
        const char* p = buffer.data();
        const char* end = p + size;
        if (inHeader) {
            const char* mark = static_cast<const char*>(memmem(p, size, "end_header", 10));
            if (!mark) {
                if (last) break;
                // Nine is one less than the length of the marker: if a block ends in "end_hea",
                // those bytes are kept and meet "der" in the next one.
                kept = std::min<std::size_t>(size, 9);  // a mark split between two blocks
                std::memmove(buffer.data(), end - kept, kept);
                continue;
            }
            p = mark + 10;
            inHeader = false;
        }
        // Only whole lines, except at the end of the file.
        const char* stop = end;
        if (!last) {
            // A number cut by the end of the block would parse as two. The search stops at the
            // last line break, and with none in the block nothing is parsed and all of it is
            // carried over.
            const void* nl = memrchr(p, '\n', static_cast<std::size_t>(end - p));
            stop = nl ? static_cast<const char*>(nl) : p;
        }
        while (p < stop) {
            // from_chars does not skip leading white space, so separators are stepped over here.
            if (*p == ' ' || *p == '\n' || *p == '\r') {
                ++p;
                continue;
            }
            double value = 0.0;
            const auto parsed = fast_float::from_chars(p, stop, value);
            if (parsed.ec == std::errc()) {
                // The sum gives every parsed value a use; without one an optimiser could drop
                // conversions this floor is meant to time.
                sum += value;
                ++count;
                p = parsed.ptr;
            } else {
                // Text that is not a number is passed one character at a time, so the loop always
                // moves forward.
                ++p;
            }
        }
        if (last) break;
        kept = static_cast<std::size_t>(end - stop);
        // memmove, because a long unfinished line may overlap its new place at the front.
        std::memmove(buffer.data(), stop, kept);
    }
    ::close(fd);
    result.checksum = sum;
    result.numbers = count;
}

// Lower bound for a binary reader: block reads after the header, and each
// 15-byte record copied into a point of an array of N points.
void readBinaryFloor(const std::string& path, Result& result) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    std::vector<char> buffer(1u << 20);
    std::size_t kept = 0;
    std::uint64_t declared = 0;
    bool inHeader = true;
    Cloud::VectorType& points = result.cloud.points;
    constexpr std::size_t kRecord = 15;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data() + kept, buffer.size() - kept);
        if (got <= 0) break;
        std::size_t size = kept + static_cast<std::size_t>(got);
        const char* p = buffer.data();
        if (inHeader) {
            // The line break is part of the marker here, since binary data begin right after it
            // and must not be searched for white space.
            const char* mark = static_cast<const char*>(memmem(p, size, "end_header\n", 11));
            if (!mark) {
                // The whole header is kept, not just its tail, because the vertex count is looked
                // up in it once the marker has arrived.
                kept = size;  // headers are far shorter than the buffer
                continue;
            }
            const char* countAt = static_cast<const char*>(memmem(p, size, "element vertex ", 15));
            declared = countAt ? std::strtoull(countAt + 15, nullptr, 10) : 0;
            // With the full size reserved, emplace_back never moves the array, so neither the time
            // nor the peak includes a second copy of it.
            points.reserve(static_cast<std::size_t>(declared));
            p = mark + 11;
            inHeader = false;
        }
        const char* end = buffer.data() + size;
        // Stops at the declared count, so bytes after the last vertex never become points.
        while (static_cast<std::size_t>(end - p) >= kRecord && points.size() < declared) {
            pcl::PointXYZRGB& point = points.emplace_back();
            // Twelve bytes fill x, y and z at once, as the three floats lie next to each other in
            // the point.
            std::memcpy(&point.x, p, 12);
            std::memcpy(&point.rgba, p + 12, 3);
            p += kRecord;
        }
        // A cut record waits for the next block: a full buffer of 1048576 bytes holds 69905
        // records and leaves 1 byte.
        kept = static_cast<std::size_t>(end - p);
        std::memmove(buffer.data(), p, kept);
    }
    ::close(fd);
    // main() checks this count against N; the copied points themselves are not compared with those
    // of another reader.
    result.numbers = points.size();
}

// A name alone does not identify a reader, as "orna", "pcl", "floor" and "shift" exist for both
// formats; name and ascii together do.
struct Reader {
    const char* name;
    bool ascii;
    void (*read)(const std::string&, Result&);
};

// main() picks entries by position: 0 and 4 are orna, 1 is ref, 3 and 6 the floors, 5 the binary
// pcl, 7 and 8 the shifted reads. A new reader belongs at the end, or those indices must change
// too.
const Reader kReaders[] = {
    {"orna", true, readOrna},          {"ref", true, readReference}, {"pcl", true, readPcl},
    {"floor", true, readFloor},        {"orna", false, readOrna},    {"pcl", false, readPcl},
    {"floor", false, readBinaryFloor}, {"shift", true, readShifted}, {"shift", false, readShifted},
};

// ---------------------------------------------------------------- memory

// Child side: one read, then "<peak kB over the resident size before it>".
int childMain(const std::string& reader, bool ascii, const std::string& path) {
    for (const Reader& r : kReaders) {
        if (reader != r.name || ascii != r.ascii) continue;
        // Declared outside the measured work, so the cloud is still held when the peak is read and
        // its release comes afterwards.
        Result result;
        return orna::bench::reportPeakKb([&] { r.read(path, result); });
    }
    // Nothing is printed for an unknown reader, so the parent finds no number and reports the peak
    // as -1.
    return 2;
}

// Builds a command such as: bench --child orna binary path. main() needs those three arguments
// after --child, in this order.
double peakMiB(const std::string& self, const Reader& r, const std::string& path) {
    return orna::bench::childPeakMiB(orna::bench::shellQuoted(self) + " --child " + r.name + " " +
                                     (r.ascii ? "ascii" : "binary") + " " + orna::bench::shellQuoted(path));
}

// ---------------------------------------------------------------- checks

// Points of `b` unlike those of `a`: in r, g, b, a, or in x, y, z bit for bit;
// for `b` read under kBenchShift, its x, y, z plus the shift to a tenth of a
// millimetre (the bench's metres hold far finer).
std::uint64_t mismatches(const Cloud& a, const Cloud& b, bool shifted = false) {
    // Clouds of different length are not compared point by point; the larger size is returned,
    // which is above zero and so counts as a failure.
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::uint64_t bad = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto& p = a.points[i];
        const auto& q = b.points[i];
        bool same = p.rgba == q.rgba;
        // Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while two NaNs with the same
        // bits agree.
        if (!shifted) same = same && std::memcmp(&p.x, &q.x, 3 * sizeof(float)) == 0;
        // An x of 10.5 read under a shift of 512 is stored as -501.5, and adding 512 restores it.
        // The largest stored magnitude is 572, where floats lie about 0.00006 apart, so rounding
        // stays below the 0.0001 allowed.
        for (int k = 0; k < 3 && shifted; ++k)
            same = same && std::fabs(static_cast<double>(q.data[k]) + kBenchShift[static_cast<std::size_t>(k)] -
                                     static_cast<double>(p.data[k])) <= 1e-4;
        bad += same ? 0 : 1;
    }
    return bad;
}

// ---------------------------------------------------------------- driver

struct Row {
    std::string format, reader;
    std::uint64_t n = 0;
    // A negative peak means it was not measured, and prints as a dash.
    double best = 0.0, median = 0.0, peak = -1.0;
    std::vector<double> times;  // one a repetition
};

// `row`'s time divided by `base`'s, each pair run side by side (the shift's read
// and its orna read), the cost of running second cancelled.
double pairedRatio(const Row& row, const Row& base) { return orna::bench::pairedRatio(row.times, base.times); }

}  // namespace

int main(int argc, char** argv) {
    // A fixed threshold keeps glibc from raising it after the first large free:
    // every repetition then gets fresh pages for its cloud, as a host's first
    // read does, whatever N is (otherwise clouds under 32 MB reuse warm heap).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Every reader here runs on one thread, the library's too (and so its
    // children): orna_bench_threads sets threads against one.
    ::setenv("ORNA_THREADS", "1", 1);
    std::string sizesArg = "1M,10M";
    std::string dirArg = std::filesystem::temp_directory_path().string();
    int reps = 3;
    bool memory = true;
    bool keep = false;
    bool shiftOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Handled as soon as it is met, but after the allocator and thread settings above, so a
        // child reads under the same conditions as the timed runs.
        if (arg == "--child" && i + 3 < argc) {
            silenceStdout();
            pcl::console::setVerbosityLevel(pcl::console::L_ERROR);
            return childMain(argv[i + 1], std::string(argv[i + 2]) == "ascii", argv[i + 3]);
        }
        if (arg.rfind("--sizes=", 0) == 0) sizesArg = arg.substr(8);
        else if (arg.rfind("--reps=", 0) == 0) reps = std::max(1, std::atoi(arg.c_str() + 7));
        else if (arg.rfind("--dir=", 0) == 0) dirArg = arg.substr(6);
        else if (arg == "--no-memory") memory = false;
        else if (arg == "--keep") keep = true;
        else if (arg == "--shift-only") shiftOnly = true;
        else {
            std::fprintf(stderr,
                         "usage: %s [--sizes=1M,10M] [--reps=3] [--dir=TMP] [--no-memory] [--keep] [--shift-only]\n",
                         argv[0]);
            return 2;
        }
    }
    const std::vector<std::uint64_t> sizes = parseSizes(sizesArg);
    if (sizes.empty()) return 2;
    silenceStdout();
    pcl::console::setVerbosityLevel(pcl::console::L_ERROR);  // PCL warns about the face element
    // The real path of the executable lets the children start even when argv[0] was a bare name
    // found through PATH.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // mkdtemp writes the final name into this string, which is then the directory used everywhere
    // below.
    std::string dir = dirArg + "/orna-bench-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        std::fprintf(stderr, "cannot create a directory in %s\n", dirArg.c_str());
        return 1;
    }

    std::vector<Row> rows;
    // Cleared by a failed check for any size and never set again.
    bool exact = true;
    for (const std::uint64_t n : sizes) {
        std::fprintf(orna::bench::table(), "N=%llu: writing files...\n", static_cast<unsigned long long>(n));
        std::fflush(orna::bench::table());
        const Files files = writeFiles(dir, n);
        // Indexed by Reader::ascii: false picks 0, the binary file, and true picks 1.
        const std::string* paths[2] = {&files.binary, &files.ascii};

        // Repetitions interleave the readers, so drifting machine load hits all alike.
        std::map<const Reader*, std::vector<double>> times;
        for (int rep = 0; rep < reps; ++rep) {
            // Holds every result until the repetition ends, so releasing one is not charged to the
            // next reader. The cost is memory: eight of the nine readers keep a cloud, about 320
            // MB each for 10M points at 32 bytes.
            std::map<const Reader*, Result> results;
            // Each shift row runs beside its orna row, before it on every other
            // repetition, so that neither gains from the order.
            std::vector<const Reader*> order;
            for (const Reader& r : kReaders) {
                // The shift entries are skipped because each is added next to its orna entry
                // below.
                if (std::string(r.name) == "shift" || (shiftOnly && std::string(r.name) != "orna")) continue;
                order.push_back(&r);
                if (std::string(r.name) != "orna") continue;
                const Reader* twin = &kReaders[r.ascii ? 7 : 8];
                // With orna just pushed, end() - 1 is orna itself. Repetition 0 gives orna, shift
                // and repetition 1 gives shift, orna. pairedRatio() depends on this parity: it
                // takes the even repetitions as those where orna ran first.
                order.insert(rep % 2 ? order.end() - 1 : order.end(), twin);
            }
            for (const Reader* reader : order) {
                const Reader& r = *reader;
                // The map entry is created before the clock starts, so its allocation is not
                // timed.
                Result& result = results[&r];
                const auto start = std::chrono::steady_clock::now();
                r.read(*paths[r.ascii], result);
                const auto stop = std::chrono::steady_clock::now();
                times[&r].push_back(std::chrono::duration<double>(stop - start).count());
            }
            // With --shift-only the reference, pcl and floor readers have not run, and results[]
            // would hand back empty entries for them.
            if (rep == 0 && !shiftOnly) {
                const Cloud& ours = *results[&kReaders[0]].points();
                const std::uint64_t textBad = mismatches(ours, *results[&kReaders[1]].points());
                const std::uint64_t binBad =
                    mismatches(*results[&kReaders[4]].points(), *results[&kReaders[5]].points());
                const std::uint64_t floorNumbers = results[&kReaders[3]].numbers;
                const std::uint64_t floorRecords = results[&kReaders[6]].numbers;
                std::fprintf(orna::bench::table(),
                             "  check: orna vs ref (ASCII) %llu points differ; orna vs pcl (binary) %llu differ;"
                             " floors parsed %llu numbers, copied %llu records\n",
                             static_cast<unsigned long long>(textBad), static_cast<unsigned long long>(binBad),
                             static_cast<unsigned long long>(floorNumbers),
                             static_cast<unsigned long long>(floorRecords));
                // Any of these clears the flag: a differing point, a cloud that is not N long, or
                // a floor that did not go through the whole file. For N = 1M the text floor must
                // count 7M numbers.
                if (textBad != 0 || binBad != 0 || ours.size() != n || floorNumbers != 7 * n || floorRecords != n)
                    exact = false;
            }
            // Runs in both modes, since the orna and shift readers take part in each.
            if (rep == 0) {
                const Cloud& ours = *results[&kReaders[0]].points();
                const std::uint64_t textShifted = mismatches(ours, *results[&kReaders[7]].points(), true);
                const std::uint64_t binShifted =
                    mismatches(*results[&kReaders[4]].points(), *results[&kReaders[8]].points(), true);
                std::fprintf(
                    orna::bench::table(),
                    "  check: shifted read plus the shift vs orna: %llu points differ (ASCII), %llu (binary)\n",
                    static_cast<unsigned long long>(textShifted), static_cast<unsigned long long>(binShifted));
                if (textShifted != 0 || binShifted != 0) exact = false;
            }
            std::fprintf(orna::bench::table(), "  repetition %d of %d done\n", rep + 1, reps);
            std::fflush(orna::bench::table());
        }
        for (const Reader& r : kReaders) {
            // Readers left out by --shift-only have no times, and min_element below needs at least
            // one.
            if (times[&r].empty()) continue;
            Row row{r.ascii ? "ascii" : "binary", r.name, n, 0.0, 0.0, -1.0, {}};
            row.best = *std::min_element(times[&r].begin(), times[&r].end());
            row.median = median(times[&r]);
            row.times = times[&r];
            // The child opens the same file, so this has to come before the files are removed.
            if (memory) row.peak = peakMiB(self, r, *paths[r.ascii]);
            rows.push_back(row);
        }
        // Removing the files after each size keeps no more than one size on disk at a time.
        if (!keep) {
            std::filesystem::remove(files.ascii);
            std::filesystem::remove(files.binary);
        }
    }
    if (keep) std::fprintf(orna::bench::table(), "files kept in %s\n", dir.c_str());
    else std::filesystem::remove_all(dir);

    // Gives a pointer into rows, which stays valid because no row is added from here on. It is
    // null for a reader that did not run, and the first match wins when a size was listed twice.
    const auto find = [&rows](const std::string& format, const std::string& reader, std::uint64_t n) -> const Row* {
        for (const Row& row : rows)
            if (row.format == format && row.reader == reader && row.n == n) return &row;
        return nullptr;
    };
    // A ratio of 0.0 stands for no baseline, not for a fast read.
    const auto ratio = [](const Row& row, const Row* base) {
        return base && base->best > 0 ? row.best / base->best : 0.0;
    };
    const auto medianRatio = [](const Row& row, const Row* base) {
        return base && base->median > 0 ? row.median / base->median : 0.0;
    };

    std::fprintf(orna::bench::table(),
                 "\nTimes are the minimum of %d runs; ratios divide this row's time by the baseline's.\n", reps);
    std::fprintf(orna::bench::table(),
                 "peak MB = VmHWM during the read minus the resident size before it (MiB);"
                 " limit = 32 B a point + 64 MiB.\n\n");
    std::fprintf(orna::bench::table(), "%-6s %-6s %10s %9s %9s %8s %8s %8s %8s %9s %8s\n", "format", "reader", "N",
                 "seconds", "median", "ns/point", "vs ref", "vs pcl", "vs floor", "peak MB", "limit");
    for (const Row& row : rows) {
        const Row* ref = find(row.format, "ref", row.n);
        const Row* pclRow = find(row.format, "pcl", row.n);
        const Row* floorRow = find(row.format, "floor", row.n);
        // Both forms are eight characters wide, so the columns stay aligned when a baseline did
        // not run.
        const auto cell = [&](const Row* base) {
            char text[16];
            if (base) std::snprintf(text, sizeof text, "%8.3f", ratio(row, base));
            else std::snprintf(text, sizeof text, "%8s", "-");
            return std::string(text);
        };
        // For 10M points this is 305.2 + 64 = 369.2 MiB; the 32 bytes are the size of one
        // PointXYZRGB.
        const double limit = 32.0 * static_cast<double>(row.n) / (1024.0 * 1024.0) + 64.0;
        char peak[16];
        if (row.peak >= 0) std::snprintf(peak, sizeof peak, "%9.1f", row.peak);
        else std::snprintf(peak, sizeof peak, "%9s", "-");
        // The time for one point is the best time over N: 0.25 s for 10M points prints as 25.0 ns.
        std::fprintf(orna::bench::table(), "%-6s %-6s %10llu %9.4f %9.4f %8.1f %s %s %s %s %8.1f\n", row.format.c_str(),
                     row.reader.c_str(), static_cast<unsigned long long>(row.n), row.best, row.median,
                     row.best / static_cast<double>(row.n) * 1e9, cell(ref).c_str(), cell(pclRow).c_str(),
                     cell(floorRow).c_str(), peak, limit);
    }

    // Targets of our reader.
    std::fprintf(orna::bench::table(),
                 "\nTargets for orna (ratios of the minimum times; of the medians in brackets):\n");
    // Starts from the checks, so a wrong result misses the targets however fast the reads were.
    bool pass = exact;
    for (const std::uint64_t n : sizes) {
        // Used below without a null check: the orna readers run in both modes, so each size has
        // these two rows.
        const Row* a = find("ascii", "orna", n);
        const Row* b = find("binary", "orna", n);
        const double limit = 32.0 * static_cast<double>(n) / (1024.0 * 1024.0) + 64.0;
        const double vsFloor = ratio(*a, find("ascii", "floor", n));
        const double vsRef = ratio(*a, find("ascii", "ref", n));
        const double vsPcl = ratio(*a, find("ascii", "pcl", n));
        const double binVsPcl = ratio(*b, find("binary", "pcl", n));
        const double binVsFloor = ratio(*b, find("binary", "floor", n));
        // Besides giving the word to print, each call folds its result into pass, so a target
        // counts towards the final line only if its verdict is asked for. The order of the calls
        // does not matter.
        const auto verdict = [&pass](bool ok) {
            pass = pass && ok;
            return ok ? "ok" : "MISSED";
        };
        std::fprintf(orna::bench::table(), "  N=%-9llu ", static_cast<unsigned long long>(n));
        if (!shiftOnly) {
            std::fprintf(orna::bench::table(),
                         "ascii/floor %.3f [%.3f] (<= 1.1 %s)  ascii/ref %.3f [%.3f] (<= 0.25 %s)"
                         "  ascii/pcl %.3f [%.3f] (<= 0.1 %s)\n",
                         vsFloor, medianRatio(*a, find("ascii", "floor", n)), verdict(vsFloor <= 1.1), vsRef,
                         medianRatio(*a, find("ascii", "ref", n)), verdict(vsRef <= 0.25), vsPcl,
                         medianRatio(*a, find("ascii", "pcl", n)), verdict(vsPcl <= 0.1));
            std::fprintf(orna::bench::table(),
                         "  %-11s binary/floor %.3f [%.3f] (<= 1.5 %s)  binary/pcl %.3f [%.3f] (<= 0.1 %s)", "",
                         binVsFloor, medianRatio(*b, find("binary", "floor", n)), verdict(binVsFloor <= 1.5), binVsPcl,
                         medianRatio(*b, find("binary", "pcl", n)), verdict(binVsPcl <= 0.1));
            // The test for peak >= 0 is needed because a failed measurement is -1, which would
            // otherwise lie under the limit.
            if (memory)
                std::fprintf(orna::bench::table(), "  peak ascii %.1f MB, binary %.1f MB (<= %.1f: %s, %s)", a->peak,
                             b->peak, limit, verdict(a->peak >= 0 && a->peak <= limit),
                             verdict(b->peak >= 0 && b->peak <= limit));
            std::fprintf(orna::bench::table(), "\n%-14s", "");
        }
        // The shift's cost: the same read with one, against without, side by side.
        const Row* shiftedAscii = find("ascii", "shift", n);
        const Row* shiftedBinary = find("binary", "shift", n);
        // Judged on paired repetitions, not on the minimums: medians of 1.04 with orna first and
        // 0.98 with the shift first give about 1.01, within 1.03. A single repetition has no
        // second group, and its one ratio is used as it is.
        const double shiftAscii = pairedRatio(*shiftedAscii, *a);
        const double shiftBinary = pairedRatio(*shiftedBinary, *b);
        std::fprintf(orna::bench::table(),
                     "shift/orna, paired: ascii %.3f (<= 1.03 %s; minimums %.3f, medians %.3f)  binary %.3f "
                     "(<= 1.03 %s; minimums %.3f, medians %.3f)\n",
                     shiftAscii, verdict(shiftAscii <= 1.03), ratio(*shiftedAscii, a), medianRatio(*shiftedAscii, a),
                     shiftBinary, verdict(shiftBinary <= 1.03), ratio(*shiftedBinary, b),
                     medianRatio(*shiftedBinary, b));
    }
    // Compares the first and last size in the order given. If 1M takes 0.020 s and 10M takes 0.210
    // s, that is 20 and 21 ns a point and a ratio of 1.050. It is printed for information and does
    // not touch pass.
    if (sizes.size() >= 2) {
        const std::uint64_t small = sizes.front(), large = sizes.back();
        for (const char* format : {"ascii", "binary"}) {
            const Row* s = find(format, "orna", small);
            const Row* l = find(format, "orna", large);
            const double perSmall = s->best / static_cast<double>(small) * 1e9;
            const double perLarge = l->best / static_cast<double>(large) * 1e9;
            std::fprintf(orna::bench::table(), "  linear in N (%s): %.1f ns/point at %llu, %.1f at %llu, ratio %.3f\n",
                         format, perSmall, static_cast<unsigned long long>(small), perLarge,
                         static_cast<unsigned long long>(large), perLarge / perSmall);
        }
    }
    std::fprintf(orna::bench::table(), "  results identical to the reference: %s\n", exact ? "yes" : "NO");
    std::fprintf(orna::bench::table(), "%s\n", pass ? "ALL TARGETS MET" : "SOME TARGETS MISSED");
    std::fflush(orna::bench::table());
    // The exit status is 0 even when a target or a check was missed, so a script has to look at
    // the last line printed.
    return 0;
}

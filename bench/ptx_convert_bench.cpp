// PTX to PLY conversion speed and peak memory: our converter against
// baselines timed in the same run.
//
//   orna_bench_ptx [--sizes=1M,10M] [--reps=3] [--dir=/tmp] [--threads=N] [--no-memory] [--keep]
//
// For every size N it writes a PTX scan of N seven-token point lines, then
// converts it, repetitions interleaved, with
//   orna   PointCloudWrapper::ptx2ply(path, true), messages to /dev/null, on
//          the threads the library takes by default (or ORNA_THREADS=N);
//   orna-1t  the same with ORNA_THREADS=1: the lines one after another;
//   ref    the conversion rules read literally: std::getline, std::string
//          tokens, atof, fprintf, the same two passes and colour rule;
//   floor  two passes of 1 MiB block reads; the second parses every number
//          with fast_float and writes the records with std::to_chars;
//   reg-keep, reg-drop  PointCloudWrapper::convertScan in world coordinates,
//          keeping or dropping the points without a return (the drop reads
//          every point's coordinates in the first pass too).
// The first repetition checks that orna, orna-1t and ref write the same bytes.
// Each converter's peak memory is measured once per size in a child process.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <fast_float/fast_float.h>

#include "ORNA_TOOL_PCL.h"
#include "bench_harness.h"

namespace {

using orna::bench::table;

// The sum is 1 + 1 + 1 + 3 + 4 lines. Readers compare it with a zero-based line index, so index 10
// is the first point line.
constexpr int kHeaderLines = 10;  // columns, rows, scanner position, three axes, 4x4 matrix

// ---------------------------------------------------------------- input file

// "[-]whole.dddddd" of micro / 10^6, exactly, without floating point.
int fixed6(char* out, long long micro) {
    // The sign is printed apart from the digits because a value such as -250000 has a whole part
    // of 0: it must come out as "-0.250000", and an integer zero could not carry the minus.
    // -3250000 gives "-3.250000". The caller supplies a buffer with enough room; the return value
    // is the length without the terminator.
    const unsigned long long magnitude = static_cast<unsigned long long>(micro < 0 ? -micro : micro);
    return std::sprintf(out, "%s%llu.%06llu", micro < 0 ? "-" : "", magnitude / 1000000, magnitude % 1000000);
}

// A scan of rows x columns = n points around the scanner: coordinates in
// metres in the hundreds, six decimals; intensity 0..1, six decimals; rgb.
std::string writePtx(const std::string& dir, std::uint64_t n) {
    const std::string path = dir + "/scan_" + std::to_string(n) + ".ptx";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write in %s\n", dir.c_str());
        std::exit(1);
    }
    std::uint64_t rows = 1;
    // Takes the largest of the three that divides n, else one row, so that columns times rows is
    // exactly n: 2500 points become 25 columns of 100 rows. The record check in main depends on
    // this, since converters cap their output at the declared product.
    for (const std::uint64_t r : {1000u, 100u, 10u})
        if (n % r == 0) {
            rows = r;
            break;
        }
    std::fprintf(f, "%llu\n%llu\n", static_cast<unsigned long long>(n / rows), static_cast<unsigned long long>(rows));
    std::fprintf(f,
                 "12.500000 -3.250000 1.750000\n1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n"
                 "0.000000 0.000000 1.000000\n1.000000 0.000000 0.000000 0\n0.000000 1.000000 0.000000 0\n"
                 "0.000000 0.000000 1.000000 0\n12.500000 -3.250000 1.750000 1\n");
    // The seed is fixed, so runs built with the same standard library convert the same points and
    // their timings can be compared.
    std::mt19937_64 random(42);
    // The bounds are in millionths of a metre, the unit fixed6 expects: 850000000 prints as
    // 850.000000.
    std::uniform_int_distribution<long long> horizontal(-850000000, 850000000);
    std::uniform_int_distribution<long long> vertical(-120000000, 380000000);
    std::uniform_int_distribution<long long> intensity(0, 1000000);
    std::uniform_int_distribution<int> channel(0, 255);
    std::vector<char> text;
    // The spare 256 bytes take the one line that crosses the 8 MiB mark before the buffer is
    // written out. A line is shorter than the 160 bytes of its own buffer, so the vector never has
    // to reallocate.
    text.reserve((8u << 20) + 256);
    char line[160];
    for (std::uint64_t i = 0; i < n; ++i) {
        int len = fixed6(line, horizontal(random));
        line[len++] = ' ';
        len += fixed6(line + len, horizontal(random));
        line[len++] = ' ';
        len += fixed6(line + len, vertical(random));
        line[len++] = ' ';
        len += fixed6(line + len, intensity(random));
        // Separate initialisers run in the order r, g, b. Drawing inside the sprintf call would
        // leave the order unspecified, and the file could differ between compilers.
        const int r = channel(random), g = channel(random), b = channel(random);
        len += std::sprintf(line + len, " %d %d %d\n", r, g, b);
        text.insert(text.end(), line, line + len);
        // The second condition writes the remainder after the last point, which seldom lands on
        // the 8 MiB mark.
        if (text.size() > (8u << 20) || i + 1 == n) {
            std::fwrite(text.data(), 1, text.size(), f);
            text.clear();
        }
    }
    // Closing flushes what stdio still holds, so a full disk may only show up in this result.
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

// The record count goes between the two halves. The tail ends without a newline on purpose: each
// record starts with its own, and one final newline closes the file.
const char kPlyHeaderHead[] = "ply\nformat ascii 1.0\nelement vertex ";
const char kPlyHeaderTail[] =
    "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green"
    "\nproperty uchar blue\nproperty uchar alpha\nelement face 0\nproperty list uchar int vertex_indices\nend_header";

// The range is tested on the double before the cast, because converting an out-of-range double to
// int is undefined. 50000 x 50000 is 2.5e9 and yields 0; a NaN fails both comparisons and yields 0
// as well.
int declaredCount(double columns, double rows) {
    const double product = columns * rows;
    return product >= 0.0 && product < 2147483648.0 ? static_cast<int>(product) : 0;
}

// ---------------------------------------------------------------- converters

// Each converter reads `in` and writes `out`; it returns the records written.
using Converter = std::uint64_t (*)(const std::string& in, const std::string& out);

std::uint64_t convertOrna(const std::string& in, const std::string& out) {
    // This variant has no output path to pass, so its entry in kContenders must use the suffix
    // ".ply" for the later size check, comparison and removal to find the file.
    TORVEN_PCL::PointCloudWrapper::ptx2ply(in.c_str(), true);
    (void)out;  // ptx2ply always writes <in>.ply
    // The count is not available here. main only checks the counts of ref and floor and judges
    // this converter by its bytes.
    return 0;
}

// ptx2ply on one thread, its output moved where the others' do not go.
std::uint64_t convertOrnaOneThread(const std::string& in, const std::string& out) {
    const char* before = std::getenv("ORNA_THREADS");
    // The value is copied before setenv runs, since changing the variable may invalidate the
    // pointer that getenv returned.
    const std::string kept = before ? before : "";
    ::setenv("ORNA_THREADS", "1", 1);
    TORVEN_PCL::PointCloudWrapper::ptx2ply(in.c_str(), true);
    // Puts back the caller's setting, or its absence, so that the converters run after this one
    // see the thread count that was asked for.
    if (before) ::setenv("ORNA_THREADS", kept.c_str(), 1);
    else ::unsetenv("ORNA_THREADS");
    // Moves the result off <in>.ply, which the plain orna run writes next; otherwise that run
    // would overwrite it before the byte comparison.
    std::rename((in + ".ply").c_str(), out.c_str());
    return 0;
}

// World coordinates through the scan's matrix, with the points without a
// return kept, or dropped (the default under the transform, whose first pass
// then reads every point line's coordinates).
std::uint64_t convertRegistered(const std::string& in, const std::string& out, TORVEN_PCL::NoReturnPolicy noReturns) {
    TORVEN_PCL::ConvertOptions options;
    options.registered = true;
    options.noReturns = noReturns;
    // The options hold a bare pointer into `out`, which is valid because `out` outlives the call.
    options.output = out.c_str();
    return static_cast<std::uint64_t>(TORVEN_PCL::PointCloudWrapper::convertScan(in.c_str(), options).writtenPoints);
}

// Converter is a plain function pointer with two parameters, so each policy needs a function of
// its own to appear in the table.
std::uint64_t convertRegisteredKeeping(const std::string& in, const std::string& out) {
    return convertRegistered(in, out, TORVEN_PCL::NoReturnPolicy::keep);
}

std::uint64_t convertRegisteredDropping(const std::string& in, const std::string& out) {
    return convertRegistered(in, out, TORVEN_PCL::NoReturnPolicy::dropWhenRegistered);
}

using orna::bench::split;

// The rules read literally, with the standard library's plainest tools.
std::uint64_t convertReference(const std::string& in, const std::string& out) {
    // Pass 1: the intensity range of the 4- and 7-token lines, and the lines there are.
    double columns = 0.0, rows = 0.0, minimum = 0.0, maximum = 0.0;
    bool any = false;
    std::uint64_t lines = 0;
    {
        std::ifstream file(in, std::ios::binary);
        std::string line;
        // The counter advances after the body, so inside the loop it is the zero-based index of
        // the current line, and after the loop it is the number of lines.
        for (; std::getline(file, line); ++lines) {
            if (lines == 0) columns = std::atof(line.c_str());
            if (lines == 1) rows = std::atof(line.c_str());
            if (lines < kHeaderLines) continue;
            const std::vector<std::string> tokens = split(line, ' ');
            // Only lines of 4 or 7 tokens have an intensity, at index 3. In a 6-token line that
            // place holds red, so counting it would spoil the range.
            if (tokens.size() != 4 && tokens.size() != 7) continue;
            const double intensity = std::atof(tokens[3].c_str());
            // The first intensity sets both ends. Starting from the initial 0.0 would pull 0 into
            // a range such as 0.2 to 0.7.
            if (!any) minimum = maximum = intensity;
            minimum = std::min(minimum, intensity);
            maximum = std::max(maximum, intensity);
            any = true;
        }
    }
    // Maps the range onto 0 to 1 as intensity * scale + offset. With 0.2 to 0.7 the scale is 2 and
    // the offset -0.4, so 0.2 gives 0 and 0.7 gives 1. With no intensities or a single repeated
    // value the division would be by zero, so the value passes through unchanged.
    const double scale = any && maximum > minimum ? 1.0 / (maximum - minimum) : 1.0;
    const double offset = any && maximum > minimum ? -scale * minimum : 0.0;
    // The counts are unsigned, so a file shorter than its header would wrap to a huge number
    // without the test.
    const std::uint64_t block = lines > kHeaderLines ? lines - kHeaderLines : 0;
    // The header must announce exactly the records that follow, so it takes the smaller of the
    // lines present and the lines declared: 1000 declared with 900 present gives 900.
    const std::uint64_t records =
        std::min<std::uint64_t>(block, static_cast<std::uint64_t>(declaredCount(columns, rows)));

    // Pass 2: the header, then one record a point line.
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) return 0;
    std::fprintf(f, "%s%llu%s", kPlyHeaderHead, static_cast<unsigned long long>(records), kPlyHeaderTail);
    std::ifstream file(in, std::ios::binary);
    std::string line;
    std::uint64_t written = 0;
    // The count is tested before getline, so lines beyond the declared number are not read at all.
    for (std::uint64_t k = 0; written < records && std::getline(file, line); ++k) {
        if (k < kHeaderLines) continue;
        const std::vector<std::string> tokens = split(line, ' ');
        // A missing token counts as 0, so a short or empty line still yields a record and the
        // number of records matches the header.
        const auto number = [&tokens](std::size_t i) { return i < tokens.size() ? std::atof(tokens[i].c_str()) : 0.0; };
        int red = 0, green = 0, blue = 0;
        // A 7-token line also takes its colour from the intensity; its own rgb tokens are ignored.
        // Any token count other than 4, 6 or 7 leaves the colour black.
        if (tokens.size() == 4 || tokens.size() == 7) {
            const double normalised = std::atof(tokens[3].c_str()) * scale + offset;
            TORVEN_PCL::PointCloudWrapper::escalaColor(static_cast<float>(normalised), red, green, blue);
        } else if (tokens.size() == 6) {
            red = std::atoi(tokens[3].c_str());
            green = std::atoi(tokens[4].c_str());
            blue = std::atoi(tokens[5].c_str());
        }
        // The leading newline ends the header or the previous record. The last field is a constant
        // alpha of 255.
        std::fprintf(f, "\n%f %f %f %d %d %d 255", number(0), number(1), number(2), red, green, blue);
        ++written;
    }
    std::fprintf(f, "\n");
    std::fclose(f);
    return written;
}

// What any two-pass converter must at least do: read the file twice in
// blocks, parse every number of the point lines, format and write the records.
std::uint64_t convertFloor(const std::string& in, const std::string& out) {
    constexpr std::size_t kBlock = 1u << 20;
    std::vector<char> buffer(kBlock);
    int fd = ::open(in.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    // The first pass throws its bytes away; it is here only so that the floor also pays for
    // reading the file twice.
    while (::read(fd, buffer.data(), kBlock) > 0) {}
    ::close(fd);

    fd = ::open(in.c_str(), O_RDONLY);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || outFd < 0) return 0;
    // A flush follows as soon as `used` reaches kBlock, so a new record always starts below it.
    // The to_chars limits cap a record at 1 + 3 * 65 + 3 * 17 + 3 = 250 bytes, which fits in the
    // extra 512.
    std::vector<char> text(kBlock + 512);
    std::size_t used = 0;
    const auto flush = [&] {
        // write may accept only part of the bytes, so the loop goes on from where it stopped.
        for (std::size_t done = 0; done < used;) {
            const ssize_t n = ::write(outFd, text.data() + done, used - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        used = 0;
    };
    std::uint64_t lineNumber = 0, records = 0, wanted = 0;
    double columns = 0.0;
    // Bytes of an unfinished line carried over from the previous block; they sit at the front of
    // the buffer and the next read appends after them.
    std::size_t kept = 0;
    for (bool last = false; !last;) {
        // Reached when one line fills the whole buffer. Without growing, the read would ask for 0
        // bytes, get 0 and be taken for the end of the file.
        if (kept == buffer.size()) buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd, buffer.data() + kept, buffer.size() - kept);
        last = got <= 0;
        // Taken anew in each round and after the resize, which may move the storage.
        const char* p = buffer.data();
        const char* const end = p + kept + (got > 0 ? static_cast<std::size_t>(got) : 0);
        for (;;) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            // Without a newline the rest waits for the next block, except in the last round, where
            // a non-empty rest is a final line that lacks its newline and is still converted.
            if (!nl && !(last && p != end)) break;
            const char* const lineEnd = nl ? nl : end;
            const std::uint64_t k = lineNumber++;
            if (k < kHeaderLines) {
                double value = 0.0;
                fast_float::from_chars(p, lineEnd, value);
                if (k == 0) columns = value;
                if (k == 1) {
                    wanted = static_cast<std::uint64_t>(declaredCount(columns, value));
                    used =
                        static_cast<std::size_t>(std::sprintf(text.data(), "%s%llu%s", kPlyHeaderHead,
                                                              static_cast<unsigned long long>(wanted), kPlyHeaderTail));
                }
            } else if (records < wanted) {
                // Zeroed so that fields a short line does not have stay 0 when the parse finds
                // nothing.
                double v[7] = {};
                const char* q = p;
                for (double& value : v) {
                    // `ptr` is where the number ended. Stepping over a single blank puts q on the
                    // next number, and the test keeps q from passing the end of the line.
                    q = fast_float::from_chars(q, lineEnd, value).ptr;
                    if (q != lineEnd) ++q;  // the blank
                }
                char* o = text.data() + used;
                *o++ = '\n';
                for (int i = 0; i < 3; ++i) {
                    // Fixed notation with six decimals gives the same digits as the reference's
                    // %f.
                    o = std::to_chars(o, o + 64, v[i], std::chars_format::fixed, 6).ptr;
                    *o++ = ' ';
                }
                // Index 3, the intensity, is parsed but not written. The colour is copied from the
                // line's rgb instead of being derived from the intensity, so these bytes differ
                // from the reference's and main compares only the record count.
                for (int i = 4; i < 7; ++i) {
                    o = std::to_chars(o, o + 16, static_cast<int>(v[i])).ptr;
                    *o++ = ' ';
                }
                std::memcpy(o, "255", 3);
                used = static_cast<std::size_t>(o + 3 - text.data());
                ++records;
                if (used >= kBlock) flush();
            }
            // This was the unterminated last line; there is no newline to step over, so the block
            // ends here.
            if (!nl) {
                p = end;
                break;
            }
            p = nl + 1;
        }
        // Moves the unfinished line to the front. If a block ends in "12.5 3.", those 7 bytes are
        // kept and the next read continues at offset 7. memmove is needed because source and
        // target may overlap.
        kept = static_cast<std::size_t>(end - p);
        std::memmove(buffer.data(), p, kept);
    }
    // There is room for this byte because `used` is below kBlock after every record.
    text[used++] = '\n';
    flush();
    ::close(fd);
    ::close(outFd);
    return records;
}

struct Contender {
    // Also the key for index and find, and the argument that selects the converter in a child
    // process.
    const char* name;
    Converter convert;
    const char* suffix;  // output file: <input><suffix>
};

// orna-1t before orna: both write <input>.ply first.
const Contender kContenders[] = {
    {"orna-1t", convertOrnaOneThread, ".1t.ply"},
    {"orna", convertOrna, ".ply"},
    {"ref", convertReference, ".ref.ply"},
    {"floor", convertFloor, ".floor.ply"},
    {"reg-keep", convertRegisteredKeeping, ".reg-keep.ply"},
    {"reg-drop", convertRegisteredDropping, ".reg-drop.ply"},
};

// ---------------------------------------------------------------- checks

std::uint64_t fileSize(const std::string& path) {
    // The error_code overload does not throw, so a converter that wrote nothing shows up as 0
    // bytes in the check line.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

// True when both files hold the same bytes.
bool sameBytes(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    // A missing output counts as different, so a converter that failed cannot pass the check.
    if (!fa || !fb) return false;
    std::vector<char> ba(1u << 20), bb(1u << 20);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        const std::streamsize na = fa.gcount(), nb = fb.gcount();
        // The lengths are compared first, so memcmp only covers bytes that both reads delivered,
        // and a file that is a prefix of the other is reported as different.
        if (na != nb || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) != 0) return false;
        // Both files ended in the same round with every earlier block equal.
        if (na == 0) return true;
    }
}

// ---------------------------------------------------------------- driver

struct Row {
    const Contender* contender = nullptr;
    std::uint64_t n = 0;
    // A negative peak means that it was not measured; the table then prints a dash.
    double best = 0.0, median = 0.0, peak = -1.0;
};

double peakMiB(const std::string& self, const Contender& c, const std::string& input) {
    // Runs this same program again with --child. A process's high-water mark does not fall, so
    // measuring in the parent would mix in the memory of earlier conversions.
    return orna::bench::childPeakMiB(orna::bench::shellQuoted(self) + " --child " + c.name + " " +
                                     orna::bench::shellQuoted(input));
}

// The threads the library's conversion takes: ORNA_THREADS, else the cores
// this process may run on (taskset limits them).
unsigned threadsInUse() {
    // Zero, a negative number or text that is not a number makes atoi's result fail the test, and
    // the affinity mask decides instead.
    if (const char* text = std::getenv("ORNA_THREADS"); text && std::atoi(text) > 0)
        return static_cast<unsigned>(std::atoi(text));
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<unsigned>(CPU_COUNT(&allowed));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string sizesArg = "1M,10M";
    std::string dirArg = std::filesystem::temp_directory_path().string();
    int reps = 3;
    bool memory = true;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The child mode ends the process from inside the argument loop: it converts once, reports
        // its peak and never reaches the benchmark.
        if (arg == "--child" && i + 2 < argc) {
            orna::bench::silenceStdout();
            for (const Contender& c : kContenders)
                if (c.name == std::string(argv[i + 1])) {
                    const std::string input = argv[i + 2];
                    const int status = orna::bench::reportPeakKb([&] { c.convert(input, input + c.suffix); });
                    // Removes the child's output so that it neither fills the disk nor stays
                    // behind for the next converter.
                    std::filesystem::remove(input + c.suffix);
                    return status;
                }
            return 2;
        }
        // Each offset is the length of its option's prefix. The number of repetitions is raised to
        // at least 1 because the minimum and the median need at least one time.
        if (arg.rfind("--sizes=", 0) == 0) sizesArg = arg.substr(8);
        else if (arg.rfind("--reps=", 0) == 0) reps = std::max(1, std::atoi(arg.c_str() + 7));
        else if (arg.rfind("--dir=", 0) == 0) dirArg = arg.substr(6);
        else if (arg.rfind("--threads=", 0) == 0) ::setenv("ORNA_THREADS", arg.c_str() + 10, 1);
        else if (arg == "--no-memory") memory = false;
        else if (arg == "--keep") keep = true;
        else {
            std::fprintf(stderr,
                         "usage: %s [--sizes=1M,10M] [--reps=3] [--dir=TMP] [--threads=N] [--no-memory] [--keep]\n",
                         argv[0]);
            return 2;
        }
    }
    const std::vector<std::uint64_t> sizes = orna::bench::parseSizes(sizesArg);
    if (sizes.empty()) return 2;
    orna::bench::silenceStdout();  // ptx2ply's messages
    std::FILE* const out = table();
    // The link names the running binary whatever argv[0] or the working directory is, so the child
    // processes start this same build.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string dir = dirArg + "/orna-bench-ptx-XXXXXX";
    // mkdtemp replaces the six X in place, hence the modifiable string; from here on `dir` holds
    // the real name.
    if (!::mkdtemp(dir.data())) {
        std::fprintf(stderr, "cannot create a directory in %s\n", dirArg.c_str());
        return 1;
    }

    std::vector<Row> rows;
    bool identical = true;
    for (const std::uint64_t n : sizes) {
        std::fprintf(out, "N=%llu: writing the scan...\n", static_cast<unsigned long long>(n));
        std::fflush(out);
        const std::string input = writePtx(dir, n);
        std::fprintf(out, "  %s: %.1f MB\n", input.c_str(), static_cast<double>(fileSize(input)) / 1e6);

        // Repetitions interleave the converters, so drifting machine load hits all alike.
        std::vector<std::vector<double>> times(std::size(kContenders));
        for (int rep = 0; rep < reps; ++rep) {
            std::uint64_t records[std::size(kContenders)] = {};
            for (std::size_t c = 0; c < std::size(kContenders); ++c) {
                const auto start = std::chrono::steady_clock::now();
                // The clock covers the whole conversion: opening the files, both passes and, for
                // orna-1t, the rename.
                records[c] = kContenders[c].convert(input, input + kContenders[c].suffix);
                const auto stop = std::chrono::steady_clock::now();
                times[c].push_back(std::chrono::duration<double>(stop - start).count());
            }
            // Checking once is enough for the byte comparison, and it happens outside the timed
            // section while all the outputs still exist.
            if (rep == 0) {
                // The search has no end test, so the name must be one of those in kContenders.
                const auto index = [](const char* name) {
                    std::size_t c = 0;
                    while (std::strcmp(kContenders[c].name, name) != 0) ++c;
                    return c;
                };
                const std::size_t refAt = index("ref"), floorAt = index("floor");
                const std::string ours = input + kContenders[index("orna")].suffix;
                const std::string oneThread = input + kContenders[index("orna-1t")].suffix;
                const std::string ref = input + kContenders[refAt].suffix;
                const std::string floorOut = input + kContenders[floorAt].suffix;
                const bool same = sameBytes(ours, ref) && sameBytes(oneThread, ref);
                std::fprintf(out,
                             "  check: orna %llu bytes, orna-1t %llu bytes, ref %llu bytes: %s; ref wrote %llu"
                             " records, floor %llu (%llu bytes)\n",
                             static_cast<unsigned long long>(fileSize(ours)),
                             static_cast<unsigned long long>(fileSize(oneThread)),
                             static_cast<unsigned long long>(fileSize(ref)), same ? "identical" : "DIFFERENT",
                             static_cast<unsigned long long>(records[refAt]),
                             static_cast<unsigned long long>(records[floorAt]),
                             static_cast<unsigned long long>(fileSize(floorOut)));
                // The reference and the floor must both have written all n points; otherwise equal
                // bytes could just mean equally incomplete files.
                if (!same || records[refAt] != n || records[floorAt] != n) identical = false;
            }
            // Each repetition then creates its outputs from nothing instead of truncating old
            // ones.
            for (const Contender& c : kContenders) std::filesystem::remove(input + c.suffix);
            std::fprintf(out, "  repetition %d of %d done\n", rep + 1, reps);
            std::fflush(out);
        }
        for (std::size_t c = 0; c < std::size(kContenders); ++c) {
            Row row{&kContenders[c], n, *std::min_element(times[c].begin(), times[c].end()),
                    orna::bench::median(times[c]), -1.0};
            // Runs after the timed repetitions, so it does not disturb them, and before the input
            // is removed, because the child reads it.
            if (memory) row.peak = peakMiB(self, kContenders[c], input);
            rows.push_back(row);
        }
        if (!keep) std::filesystem::remove(input);
    }
    if (keep) std::fprintf(out, "scans kept in %s\n", dir.c_str());
    else std::filesystem::remove_all(dir);

    // Returns a pointer into `rows`, which stays valid because no row is added from here on.
    const auto find = [&rows](const char* name, std::uint64_t n) -> const Row* {
        for (const Row& row : rows)
            if (row.n == n && std::strcmp(row.contender->name, name) == 0) return &row;
        return nullptr;
    };
    // Below 1 means that `row` is faster than `base`. A base time of 0 gives 0 instead of a
    // division by zero.
    const auto ratio = [](const Row* row, const Row* base) { return base->best > 0 ? row->best / base->best : 0.0; };
    const auto medianRatio = [](const Row* row, const Row* base) {
        return base->median > 0 ? row->median / base->median : 0.0;
    };
    // Seconds to nanoseconds per point: 0.05 s for 1M points is 50.
    const auto perPoint = [](const Row* row) { return row->best / static_cast<double>(row->n) * 1e9; };

    std::fprintf(out,
                 "\nTimes are the minimum and the median of %d runs; ratios divide this row's minimum by the"
                 " baseline's.\npeak MB = VmHWM during the conversion minus the resident size before it (MiB).\n\n",
                 reps);
    std::fprintf(out, "%-8s %10s %9s %9s %9s %8s %9s %9s\n", "conv", "N", "seconds", "median", "ns/point", "vs ref",
                 "vs floor", "peak MB");
    for (const Row& row : rows) {
        // The peak is formatted as text first so that a number and a dash fill the same nine
        // columns.
        char peak[16];
        if (row.peak >= 0) std::snprintf(peak, sizeof peak, "%9.1f", row.peak);
        else std::snprintf(peak, sizeof peak, "%9s", "-");
        std::fprintf(out, "%-8s %10llu %9.4f %9.4f %9.1f %8.3f %9.3f %s\n", row.contender->name,
                     static_cast<unsigned long long>(row.n), row.best, row.median, perPoint(&row),
                     ratio(&row, find("ref", row.n)), ratio(&row, find("floor", row.n)), peak);
    }

    // Targets of our converter.
    bool pass = identical;
    // Returns the word to print and also records the result: one miss keeps `pass` false for good.
    // It is called inside argument lists, whose evaluation order is unspecified, which does no
    // harm because the results are only combined with "and".
    const auto verdict = [&pass](bool ok) {
        pass = pass && ok;
        return ok ? "ok" : "MISSED";
    };
    std::fprintf(out, "\nTargets for orna (ratios of the minimum times; of the medians in brackets):\n");
    for (const std::uint64_t n : sizes) {
        const Row* ours = find("orna", n);
        const Row* ref = find("ref", n);
        const Row* floorRow = find("floor", n);
        const double vsFloor = ratio(ours, floorRow);
        const double vsRef = ratio(ours, ref);
        std::fprintf(out, "  N=%-9llu orna/floor %.3f [%.3f] (<= 1.5 %s)  orna/ref %.3f [%.3f] (<= 0.333 %s)\n",
                     static_cast<unsigned long long>(n), vsFloor, medianRatio(ours, floorRow), verdict(vsFloor <= 1.5),
                     vsRef, medianRatio(ours, ref), verdict(vsRef <= 1.0 / 3.0));
    }
    if (sizes.size() >= 2) {
        // Relies on the sizes being in ascending order: the first is the small end and the last
        // the large one.
        const std::uint64_t small = sizes.front(), large = sizes.back();
        const Row* s = find("orna", small);
        const Row* l = find("orna", large);
        // Compares time per point, not total time, so a perfectly linear converter gives 1. 40 ns
        // growing to 46 ns is 1.15 and passes.
        const double growth = perPoint(l) / perPoint(s);
        std::fprintf(out, "  linear in N: %.1f ns/point at %llu, %.1f at %llu, ratio %.3f (<= 1.25 %s)\n", perPoint(s),
                     static_cast<unsigned long long>(small), perPoint(l), static_cast<unsigned long long>(large),
                     growth, verdict(growth <= 1.25));
        if (memory) {
            // Flat: the growth from the smallest to the largest N stays under 2 MiB,
            // far below what holding the points would take.
            const bool flat = s->peak >= 0 && l->peak >= 0 && l->peak - s->peak <= 2.0;
            std::fprintf(out, "  peak memory flat: %.1f MB at %llu, %.1f MB at %llu (growth <= 2 MB %s)\n", s->peak,
                         static_cast<unsigned long long>(small), l->peak, static_cast<unsigned long long>(large),
                         verdict(flat));
        }
    } else {
        std::fprintf(out, "  linear in N and flat memory: not checked, they need two sizes\n");
    }
    for (const std::uint64_t n : sizes)
        std::fprintf(out,
                     "  N=%-9llu dropping the points without a return: reg-drop/reg-keep %.3f [%.3f] (no target)\n",
                     static_cast<unsigned long long>(n), ratio(find("reg-drop", n), find("reg-keep", n)),
                     medianRatio(find("reg-drop", n), find("reg-keep", n)));

    // On several threads against the same build on one.
    const unsigned threads = threadsInUse();
    std::fprintf(out, "\nTargets of orna on %u threads against orna-1t, the lines one after another (same build):\n",
                 threads);
    for (const std::uint64_t n : sizes) {
        const Row* many = find("orna", n);
        const Row* one = find("orna-1t", n);
        const double r = ratio(many, one);
        std::fprintf(out, "  N=%-9llu orna/orna-1t %.3f [%.3f] (no slower by 5%%: <= 1.05 %s)",
                     static_cast<unsigned long long>(n), r, medianRatio(many, one), verdict(r <= 1.05));
        // Halving the time is asked for only with enough threads and a large enough scan; smaller
        // setups are held only to not being slower than one thread.
        if (threads >= 8 && n >= 10000000)
            std::fprintf(out, " (8 threads or more at 10M: <= 0.5 %s)", verdict(r <= 0.5));
        std::fprintf(out, "\n");
        if (memory) {
            // The allowance grows with the thread count: 72 MiB for one thread, 128 for eight. An
            // unmeasured peak of -1 fails the test below instead of passing as small.
            const double limit = 64.0 + 8.0 * threads;
            std::fprintf(
                out, "  N=%-9llu peak memory on %u threads %.1f MB, on one %.1f MB (<= 64 + 8 a thread = %.0f %s)\n",
                static_cast<unsigned long long>(n), threads, many->peak, one->peak, limit,
                verdict(many->peak >= 0 && many->peak <= limit));
        }
    }
    std::fprintf(out, "  output identical to the reference: %s\n", identical ? "yes" : "NO");
    std::fprintf(out, "%s\n", pass ? "ALL TARGETS MET" : "SOME TARGETS MISSED");
    std::fflush(out);
    // The exit status is 0 whether or not the targets were met; a script has to read the last line
    // of the text.
    return 0;
}

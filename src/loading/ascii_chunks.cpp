#include "loading/ascii_chunks.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/work_pool.h"
#include "text/line_reader.h"

#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

namespace ornapcl {
namespace {

// The '\n' in [p, end). A byte loop takes a third of a 64 KiB chunk's reading;
// sixteen bytes compared at once, their counts summed every 255 steps, next to nothing.
std::size_t lineEnds(const char* p, const char* end) {
    std::size_t count = 0;
#if defined(__SSE2__)
    const __m128i lineEnd = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const char* const stop = p + 16 * std::min<std::ptrdiff_t>((end - p) / 16, 255);
        __m128i counts = _mm_setzero_si128();  // a byte per lane: a match is -1, so subtracting counts it
        for (; p < stop; p += 16)
            counts =
                _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lineEnd));
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    }
#endif
    for (; p < end; ++p) count += *p == '\n' ? 1 : 0;
    return count;
}

}  // namespace

std::size_t AsciiChunkText::load(const platform::ByteSource& source, const AsciiChunks& chunks, std::uint64_t index,
                                 ChunkBytes& bytes) {
    constexpr std::size_t kMaxLine = LineReader::kMaxLine;
    buffer_ = nullptr;
    filled_ = first_ = lines_ = 0;
    const std::uint64_t begin = chunks.begin + index * chunks.chunkBytes;
    if (begin >= chunks.end) return 0;
    const std::uint64_t rangeEnd = begin + std::min<std::uint64_t>(chunks.chunkBytes, chunks.end - begin);
    // One byte before the chunk tells whether a line starts at its first byte.
    const std::uint64_t from = index == 0 ? begin : begin - 1;
    const auto wanted = static_cast<std::size_t>(rangeEnd - from);
    // With room for the first step of reading the last line on, which most lines end within.
    char* buffer = bytes.reserve(wanted + 4096);
    std::size_t filled = source.readAt(from, buffer, wanted);
    const bool atEnd = filled < wanted || rangeEnd == chunks.end;  // nothing follows the bytes read
    std::size_t first = 0;
    if (index > 0) {
        const void* hit = std::memchr(buffer, '\n', filled);
        if (!hit) return 0;
        first = static_cast<std::size_t>(static_cast<const char*>(hit) - buffer) + 1;
    }
    // Lines start before `starts`: in the chunk's bytes, and in those read.
    const std::size_t starts = filled;
    if (first >= starts) return 0;
    // Every line end before the last byte starts a line.
    const std::size_t lines = 1 + lineEnds(buffer + first, buffer + starts - 1);

    // The last line read on to its end, or as far as a line is kept.
    const void* lastEnd = ::memrchr(buffer + first, '\n', starts - 1 - first);
    const std::size_t lastStart =
        lastEnd ? static_cast<std::size_t>(static_cast<const char*>(lastEnd) - buffer) + 1 : first;
    const std::size_t most =
        static_cast<std::size_t>(std::min<std::uint64_t>(lastStart + kMaxLine + 1, chunks.end - from));
    // A little at a time: lines are short, and the cap is a mebibyte.
    bool ended = atEnd || std::memchr(buffer + lastStart, '\n', filled - lastStart);
    for (std::size_t step = 4096; !ended && filled < most; step *= 2) {
        const std::size_t more = std::min(step, most - filled);
        buffer = bytes.reserve(filled + more, filled);
        const std::size_t got = source.readAt(from + filled, buffer + filled, more);
        ended = got < more || std::memchr(buffer + filled, '\n', got);
        filled += got;
    }
    buffer_ = buffer;
    filled_ = filled;
    first_ = first;
    lines_ = lines;
    return lines;
}

void AsciiChunkText::parse(const AsciiVertexPlan& plan, std::size_t lines, ChunkPoints& out) const {
    constexpr std::size_t kMaxLine = LineReader::kMaxLine;
    out.points.clear();
    out.points.reserve(std::min(lines, lines_));  // no more: a chunk in flight holds only its own
    out.cutLines.clear();
    const char* const held = buffer_ + filled_;
    const char* p = buffer_ + first_;
    LayerBox box;
    for (std::size_t line = 0; line < std::min(lines, lines_) && p < held; ++line) {
        pcl::PointXYZRGB& point = out.points.emplace_back();
        if (plan.readsInBlock()) {
            const char* const lineEnd = plan.parseInBlock(p, held, point);
            if (lineEnd && static_cast<std::size_t>(lineEnd - p) <= kMaxLine) {
                box.add(point);
                p = lineEnd + 1;
                continue;
            }
        }
        // A line with no end among the bytes held ends the data, or is longer than a line is kept.
        const auto* const lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(held - p)));
        const auto length = static_cast<std::size_t>((lineEnd ? lineEnd : held) - p);
        const bool columnsBeforeEnd = plan.parse(std::string_view(p, std::min(length, kMaxLine)), point);
        if (length > kMaxLine && !columnsBeforeEnd) out.cutLines.push_back(line);
        box.add(point);
        p = lineEnd ? lineEnd + 1 : held;
    }
    out.box = box;
}

AsciiChunksRead readAsciiChunks(const platform::ByteSource& source, const AsciiChunks& chunks,
                                const AsciiVertexPlan& plan, std::uint64_t limit, WorkPool& pool,
                                ChunkedLayer::Points& points, LayerBox& box) {
    const std::size_t start = points.size();
    ChunkedLayer layer(points, limit, pool.threads());
    Shelf<ChunkBytes> buffers;
    pool.run(static_cast<std::size_t>(chunks.count()), [&](std::size_t chunk) {
        try {
            std::unique_ptr<ChunkPoints> staged = layer.begin(chunk);
            if (!staged) return;
            {
                const Lent<ChunkBytes> bytes(buffers);
                AsciiChunkText text;
                const std::size_t lines = text.load(source, chunks, chunk, *bytes);
                layer.count(chunk, lines, false);
                text.parse(plan, lines, *staged);
            }
            layer.handOver(chunk, std::move(staged));
        } catch (...) {
            layer.stop();
            throw;
        }
    });
    box.add(layer.box());
    return {points.size() - start, layer.cutLines()};
}

}  // namespace ornapcl

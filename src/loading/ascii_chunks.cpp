#include "ascii_chunks.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "platform/work_pool.h"
#include "text/line_reader.h"

namespace ornapcl {

void readAsciiChunk(const platform::ByteSource& source, const AsciiChunks& chunks, std::uint64_t index,
                    const AsciiVertexPlan& plan, ChunkScratch& scratch) {
    constexpr std::size_t kMaxLine = LineReader::kMaxLine;
    scratch.points.clear();
    scratch.cutLines.clear();
    scratch.box = LayerBox();
    const std::uint64_t begin = chunks.begin + index * chunks.chunkBytes;
    if (begin >= chunks.end) return;
    const std::uint64_t rangeEnd = begin + std::min<std::uint64_t>(chunks.chunkBytes, chunks.end - begin);
    // One byte before the chunk tells whether a line starts at its first byte.
    const std::uint64_t from = index == 0 ? begin : begin - 1;
    const auto wanted = static_cast<std::size_t>(rangeEnd - from);
    char* buffer = scratch.reserve(wanted);
    std::size_t filled = source.readAt(from, buffer, wanted);
    const bool atEnd = filled < wanted || rangeEnd == chunks.end;  // nothing follows the bytes read
    std::size_t first = 0;
    if (index > 0) {
        const void* hit = std::memchr(buffer, '\n', filled);
        if (!hit) return;
        first = static_cast<std::size_t>(static_cast<const char*>(hit) - buffer) + 1;
    }
    // Lines start before `starts`: in the chunk's bytes, and in those read.
    const std::size_t starts = filled;
    if (first >= starts) return;

    // The last line read on to its end, or as far as a line is kept.
    const void* lastEnd = ::memrchr(buffer + first, '\n', starts - 1 - first);
    const std::size_t lastStart =
        lastEnd ? static_cast<std::size_t>(static_cast<const char*>(lastEnd) - buffer) + 1 : first;
    const std::size_t most =
        static_cast<std::size_t>(std::min<std::uint64_t>(lastStart + kMaxLine + 1, chunks.end - from));
    if (!atEnd && filled < most && !std::memchr(buffer + lastStart, '\n', filled - lastStart)) {
        buffer = scratch.reserve(most, filled);
        filled += source.readAt(from + filled, buffer + filled, most - filled);
    }

    const char* const held = buffer + filled;
    const char* p = buffer + first;
    LayerBox box;
    while (p < buffer + starts) {
        pcl::PointXYZRGB& point = scratch.points.emplace_back();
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
        if (length > kMaxLine && !columnsBeforeEnd) scratch.cutLines.push_back(scratch.points.size() - 1);
        box.add(point);
        p = lineEnd ? lineEnd + 1 : held;
    }
    scratch.box = box;
}

AsciiChunksRead readAsciiChunks(const platform::ByteSource& source, const AsciiChunks& chunks,
                                const AsciiVertexPlan& plan, std::uint64_t limit, WorkPool& pool,
                                ChunkedLayer::Points& points, LayerBox& box) {
    const std::size_t start = points.size();
    ChunkedLayer layer(points, limit);
    ScratchShelf shelf;
    std::atomic<std::uint64_t> cutColumns{0};
    pool.run(static_cast<std::size_t>(chunks.count()), [&](std::size_t chunk) {
        if (layer.complete()) return;
        try {
            const ScratchShelf::Lease scratch(shelf);
            readAsciiChunk(source, chunks, chunk, plan, *scratch);
            ChunkedLayer::Place place;
            if (!layer.place(chunk, scratch->points.size(), false, place)) return;
            LayerBox kept = scratch->box;
            if (place.take < scratch->points.size()) {
                // The vertex lines end inside the chunk: what follows them is no point.
                kept = LayerBox();
                for (std::size_t i = 0; i < place.take; ++i) kept.add(scratch->points[i]);
            }
            cutColumns +=
                static_cast<std::uint64_t>(std::count_if(scratch->cutLines.begin(), scratch->cutLines.end(),
                                                         [&](std::size_t line) { return line < place.take; }));
            layer.append(chunk, place, scratch->points.data(), kept);
        } catch (...) {
            layer.stop();
            throw;
        }
    });
    box.add(layer.box());
    return {points.size() - start, cutColumns};
}

}  // namespace ornapcl

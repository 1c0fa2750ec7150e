// The vertex lines of an ASCII PLY file read in chunks on several threads.
//
// The data, from the first vertex line to the end of the file, is cut every
// chunkBytes bytes: chunk k holds the lines that start in its bytes, and a
// line its end cuts belongs to it, which reads on for it as far as a
// LineReader keeps of a line (kMaxLine bytes, and one more to see whether the
// line ends there). Each line is read as the reader from front to back reads
// it, so the chunks one after another give the same points.
#ifndef ORNAPCL_ASCII_CHUNKS_H
#define ORNAPCL_ASCII_CHUNKS_H

#include <cstddef>
#include <cstdint>

#include "loading/chunked_layer.h"
#include "loading/layer_box.h"
#include "loading/ply_ascii_data.h"
#include "platform/byte_source.h"

namespace ornapcl {

struct AsciiChunks {
    std::uint64_t begin = 0;  // the data's first byte in the file
    std::uint64_t end = 0;    // one past its last: the file's size when opened
    std::size_t chunkBytes = DataReading::kChunkBytes;

    std::uint64_t count() const { return end > begin ? (end - begin - 1) / chunkBytes + 1 : 0; }
};

// One chunk's text: its bytes, and where its lines start.
class AsciiChunkText {
public:
    // Reads chunk `index` into `bytes`, which must outlive parse(); returns
    // the number of lines that start in it.
    std::size_t load(const platform::ByteSource& source, const AsciiChunks& chunks, std::uint64_t index,
                     ChunkBytes& bytes);
    // Its first `lines` lines (at most those it holds) into out.points,
    // replacing what they held, with their box, and in out.cutLines the
    // indices of those longer than kMaxLine whose columns read lie past the cut.
    void parse(const AsciiVertexPlan& plan, std::size_t lines, ChunkPoints& out) const;

private:
    const char* buffer_ = nullptr;
    std::size_t filled_ = 0;  // bytes read
    std::size_t first_ = 0;   // where the first line starts
    std::size_t lines_ = 0;
};

struct AsciiChunksRead {
    std::uint64_t lines = 0;       // points appended
    std::uint64_t cutColumns = 0;  // of them, lines cut before a column read
};

// The first `limit` vertex lines of the chunks, appended to `points` on the
// threads of `pool`, and their box added to `box`.
AsciiChunksRead readAsciiChunks(const platform::ByteSource& source, const AsciiChunks& chunks,
                                const AsciiVertexPlan& plan, std::uint64_t limit, WorkPool& pool,
                                ChunkedLayer::Points& points, LayerBox& box);

}  // namespace ornapcl

#endif

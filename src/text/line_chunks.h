// The lines of a file cut into chunks at line ends, so that several threads
// can read and take apart one file at once.
//
// Chunk k holds the lines that start at a byte offset in [k * chunkBytes,
// (k + 1) * chunkBytes): a line cut by the chunk's end belongs to the chunk it
// starts in, which reads on past its end for it. Each line is as LineReader
// hands it out (without its '\n', cut to LineReader::kMaxLine bytes), so the
// chunks, taken one after another, give exactly LineReader's lines of the same
// bytes. A chunk reads at most chunkBytes + kMaxLine + 2 bytes, whatever the
// file holds.
#ifndef ORNAPCL_TEXT_LINE_CHUNKS_H
#define ORNAPCL_TEXT_LINE_CHUNKS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace ornapcl {

// Chunks of `size` bytes: 0 for an empty file. chunkBytes is at least 1.
std::uint64_t lineChunkCount(std::uint64_t size, std::uint64_t chunkBytes);

class LineChunk {
public:
    // Up to `capacity` bytes at `offset` into `buffer`; fewer only at the end
    // of the bytes. Called from the thread that loads the chunk.
    using ReadAt = std::function<std::size_t(std::uint64_t offset, char* buffer, std::size_t capacity)>;

    // Reads chunk `index` of a file of `size` bytes (its size when opened: a
    // file that has shrunk since ends where the reads find its end). The
    // buffer is kept from one chunk to the next.
    void load(const ReadAt& read, std::uint64_t size, std::uint64_t chunkBytes, std::uint64_t index);
    // The chunk's next line; false after its last. The view stays valid until
    // the next load().
    bool next(std::string_view& line);
    // Back to the chunk's first line.
    void rewind() { at_ = first_; }
    // The offset just past the chunk: the bytes read up to it are those a
    // LineReader has consumed once it has handed out the chunk's last line.
    std::uint64_t end() const { return from_ + limit_; }

private:
    const ReadAt* read_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::uint64_t from_ = 0;  // file offset of buffer_[0]
    std::size_t filled_ = 0;  // bytes read into buffer_
    std::size_t limit_ = 0;   // lines start before buffer_ + limit_
    bool atFileEnd_ = false;  // filled_ reaches the end of the file
    std::size_t first_ = 0;   // where the chunk's first line starts
    std::size_t at_ = 0;      // where its next line starts
};

}  // namespace ornapcl

#endif

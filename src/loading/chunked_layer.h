// A layer filled from chunks of its file read at once on several threads:
// each chunk's points are made apart, in memory of its own, then joined to
// the layer in the chunks' order, so that the layer is the one a read from
// front to back makes.
//
// A chunk tells how many points it holds as soon as its bytes are read; once
// every chunk before it has, its place in the layer is known, and its thread
// first touches the layer's pages it will fill, so that the page faults of a
// large layer are taken on every thread at once. Its points are appended in
// chunk order by whichever thread finds their turn: no thread waits for
// another's chunk, which on a busy machine would wait for the scheduler at
// every chunk, but only when a window of chunks is in flight, so that the
// memory beside the layer stays within a few chunks a thread.
#ifndef ORNAPCL_CHUNKED_LAYER_H
#define ORNAPCL_CHUNKED_LAYER_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "loading/layer_box.h"

namespace ornapcl {

class WorkPool;

// How a layer's data is read: on the calling thread, front to back, or, on
// the threads of `pool` (one thread included), in chunks of about
// `chunkBytes` bytes of the file (at least 1), when the data holds more than
// one. Both give the same layer, bit for bit.
struct DataReading {
    static constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
    WorkPool* pool = nullptr;
    std::size_t chunkBytes = kChunkBytes;
};

// A chunk's bytes of the file, kept for the thread's next chunk.
struct ChunkBytes {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    // Room for at least `size` bytes, the first `keep` of them kept.
    char* reserve(std::size_t size, std::size_t keep = 0);
};

// A chunk's points until they are appended.
struct ChunkPoints {
    std::vector<pcl::PointXYZRGB> points;
    LayerBox box;
    std::vector<std::size_t> cutLines;  // of text lines: those cut short before a column read
};

// Things lent to the chunks in flight and given back, so that their memory
// serves one chunk after another.
template <typename T>
class Shelf {
public:
    std::unique_ptr<T> take() {
        const std::lock_guard<std::mutex> hold(lock_);
        if (free_.empty()) {
            // Room to give every one back, so that giving back cannot fail.
            free_.reserve(made_ + 1);
            ++made_;
            return std::make_unique<T>();
        }
        std::unique_ptr<T> thing = std::move(free_.back());
        free_.pop_back();
        return thing;
    }
    void give(std::unique_ptr<T> thing) {
        const std::lock_guard<std::mutex> hold(lock_);
        free_.push_back(std::move(thing));
    }

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<T>> free_;
    std::size_t made_ = 0;
};

// A thing of a shelf for the time of a scope.
template <typename T>
class Lent {
public:
    explicit Lent(Shelf<T>& shelf) : shelf_(shelf), thing_(shelf.take()) {}
    ~Lent() { shelf_.give(std::move(thing_)); }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    T& operator*() const { return *thing_; }
    T* operator->() const { return thing_.get(); }

private:
    Shelf<T>& shelf_;
    std::unique_ptr<T> thing_;
};

class ChunkedLayer {
public:
    using Points = pcl::PointCloud<pcl::PointXYZRGB>::VectorType;

    // Appends to `points` (after what it holds) at most `limit` points, read
    // by up to `threads` threads at once.
    ChunkedLayer(Points& points, std::uint64_t limit, unsigned threads);
    ~ChunkedLayer();
    ChunkedLayer(const ChunkedLayer&) = delete;
    ChunkedLayer& operator=(const ChunkedLayer&) = delete;

    // Memory for chunk `chunk`'s points, once it lies within the window of
    // chunks in flight; null when the layer needs no more chunks (it is
    // complete, or the work stopped). Every chunk begun must be handed over.
    std::unique_ptr<ChunkPoints> begin(std::uint64_t chunk);
    // The chunk will have `count` points, and is the last when `last` (its
    // data ended early): known as soon as its bytes are read, this places it
    // (its first point) once the chunks before it are counted too.
    void count(std::uint64_t chunk, std::size_t count, bool last);
    // Touches the pages the chunk's points will fill, when its place is known,
    // then has them appended (those the layer keeps, with their box and their
    // cut lines) once every chunk before it is in the layer: now, on this
    // thread, if their turn has come, else by the thread whose appends reach it.
    void handOver(std::uint64_t chunk, std::unique_ptr<ChunkPoints> points);
    // A chunk failed: those waiting give up, and no more are begun.
    void stop();

    const LayerBox& box() const { return box_; }
    // Of the lines appended, those cut short before a column read.
    std::uint64_t cutLines() const { return cutLines_; }

private:
    struct Chunk {
        std::uint64_t index = 0;
        bool counted = false;
        bool placed = false;
        bool last = false;
        std::size_t count = 0;
        std::uint64_t first = 0;  // the layer's points before the chunk's
        std::size_t take = 0;     // how many of its points the layer keeps
        std::unique_ptr<ChunkPoints> points;
    };
    Chunk& slot(std::uint64_t chunk) { return chunks_[chunk % chunks_.size()]; }
    void append(ChunkPoints& chunk, std::size_t take);
    void wakeAll();  // every waiter, to look again

    Points& points_;
    const std::uint64_t start_;
    const std::uint64_t limit_;
    // Where the pages are that the appends fill without moving the points.
    char* const storage_;
    const std::uint64_t capacity_;
    Shelf<ChunkPoints> shelf_;

    std::mutex lock_;
    std::vector<Chunk> chunks_;  // those in flight, by index modulo the window
    // By slot: its chunk appended (so the chunk a window later may begin), or the work ended.
    std::unique_ptr<std::condition_variable[]> freed_;
    std::uint64_t placedChunks_ = 0;
    std::uint64_t placed_ = 0;  // points placed
    std::uint64_t appendedChunks_ = 0;
    unsigned waiting_ = 0;    // threads waiting to begin a chunk
    bool appending_ = false;  // a thread is appending
    bool complete_ = false;   // no chunk after those placed adds a point
    bool stopped_ = false;
    // Touched only by the thread appending.
    LayerBox box_;
    std::uint64_t cutLines_ = 0;
};

}  // namespace ornapcl

#endif

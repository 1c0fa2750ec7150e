// A layer filled from chunks of its file read at once on several threads:
// each chunk's points are made apart, in memory of its thread, then joined to
// the layer in the chunks' order, so that the layer is the one a read from
// front to back makes.
//
// A chunk goes through two turns, each taken in chunk order: its place (how
// many points the layer has before it, and how many of its own it keeps),
// then its append. Between them its thread first touches the layer's pages it
// will fill, so that the page faults of a large layer are taken on every
// thread at once rather than on one.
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

#include "layer_box.h"

namespace ornapcl {

class WorkPool;

// How a layer's data is read: on the calling thread, front to back, or, on
// the threads of `pool` (one thread included), in chunks of about
// `chunkBytes` bytes of the file (at least 1), when the data holds more than
// one. Both give the same layer, bit for bit.
struct DataReading {
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
    WorkPool* pool = nullptr;
    std::size_t chunkBytes = kChunkBytes;
};

// What a chunk's thread works in: its bytes of the file and its points, kept
// for its next chunk.
struct ChunkScratch {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::vector<pcl::PointXYZRGB> points;
    LayerBox box;
    std::vector<std::size_t> cutLines;  // of text lines: those cut short before a column read
    // Room for at least `size` bytes, the first `keep` of them kept.
    char* reserve(std::size_t size, std::size_t keep = 0);
};

// Scratch lent to the chunks in flight, one each: as many as there are
// threads, however many chunks.
class ScratchShelf {
public:
    class Lease {
    public:
        explicit Lease(ScratchShelf& shelf);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ChunkScratch& operator*() const { return *scratch_; }
        ChunkScratch* operator->() const { return scratch_.get(); }

    private:
        ScratchShelf& shelf_;
        std::unique_ptr<ChunkScratch> scratch_;
    };

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<ChunkScratch>> free_;
    std::size_t made_ = 0;
};

// Turns taken one after another in chunk order.
class ChunkTurns {
public:
    // Waits until every chunk before `chunk` has had its turn; false when the
    // work was stopped meanwhile (or before).
    bool await(std::uint64_t chunk);
    // Ends the turn of the chunk whose turn it is.
    void pass();
    // Wakes every chunk waiting, to give up.
    void stop();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t turn_ = 0;
    bool stopped_ = false;
};

class ChunkedLayer {
public:
    using Points = pcl::PointCloud<pcl::PointXYZRGB>::VectorType;

    // Appends to `points` (after what it holds) at most `limit` points.
    ChunkedLayer(Points& points, std::uint64_t limit);

    struct Place {
        std::uint64_t first = 0;  // the layer's points before the chunk's
        std::size_t take = 0;     // how many of the chunk's points the layer keeps
    };
    // The chunk's place, once every chunk before it has its own: it made
    // `count` points, and `last` when nothing after it belongs to the layer
    // (its data ended early). False when the work was stopped.
    bool place(std::uint64_t chunk, std::size_t count, bool last, Place& place);
    // Touches the pages the chunk will fill, then, once every chunk before it
    // is in the layer, appends `place.take` points from `points`, whose box is
    // `box`.
    void append(std::uint64_t chunk, const Place& place, const pcl::PointXYZRGB* points, const LayerBox& box);
    // A chunk failed: the chunks waiting for a turn give up, and so do those after.
    void stop();
    // Whether no later chunk can add a point: the chunks not read yet need not be.
    bool complete() const;

    const LayerBox& box() const { return box_; }

private:
    Points& points_;
    const std::uint64_t start_;
    const std::uint64_t limit_;
    // Where the pages are that append will fill without moving the points.
    char* const storage_;
    const std::uint64_t capacity_;
    ChunkTurns placing_;
    ChunkTurns appending_;
    std::uint64_t placed_ = 0;  // in the place turn: the points placed
    std::atomic<bool> complete_{false};
    LayerBox box_;  // in the append turn: of the points appended
};

}  // namespace ornapcl

#endif

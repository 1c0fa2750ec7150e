#include "loading/chunked_layer.h"

#include <algorithm>
#include <cstring>

namespace ornapcl {

char* ChunkBytes::reserve(std::size_t size, std::size_t keep) {
    if (size > capacity) {
        const std::size_t grown = std::max(size, capacity * 2);
        std::unique_ptr<char[]> larger(new char[grown]);
        if (keep > 0) std::memcpy(larger.get(), bytes.get(), keep);
        bytes = std::move(larger);
        capacity = grown;
    }
    return bytes.get();
}

ChunkedLayer::ChunkedLayer(Points& points, std::uint64_t limit, unsigned threads)
    : points_(points),
      start_(points.size()),
      limit_(limit),
      storage_(reinterpret_cast<char*>(points.data())),
      capacity_(points.capacity()),
      // Room for every thread to read a few chunks ahead of the one appended next.
      chunks_(std::size_t{std::max(1u, threads)} + 2),
      freed_(new std::condition_variable[chunks_.size()]),
      complete_(limit == 0) {}

ChunkedLayer::~ChunkedLayer() = default;

std::unique_ptr<ChunkPoints> ChunkedLayer::begin(std::uint64_t chunk) {
    {
        std::unique_lock<std::mutex> hold(lock_);
        while (!stopped_ && !complete_ && chunk >= appendedChunks_ + chunks_.size()) {
            ++waiting_;
            freed_[chunk % chunks_.size()].wait(hold);
            --waiting_;
        }
        if (stopped_ || complete_) return nullptr;
        Chunk& fresh = slot(chunk);  // its last chunk is in the layer
        fresh = Chunk{};
        fresh.index = chunk;
    }
    return shelf_.take();
}

void ChunkedLayer::count(std::uint64_t chunk, std::size_t count, bool last) {
    const std::lock_guard<std::mutex> hold(lock_);
    Chunk& counted = slot(chunk);
    counted.counted = true;
    counted.count = count;
    counted.last = last;
    // Every chunk counted after those placed is placed in turn.
    while (!complete_) {
        Chunk& next = slot(placedChunks_);
        if (next.index != placedChunks_ || !next.counted) break;
        next.first = start_ + placed_;
        next.take = static_cast<std::size_t>(std::min<std::uint64_t>(next.count, limit_ - placed_));
        next.placed = true;
        placed_ += next.take;
        ++placedChunks_;
        complete_ = next.last || placed_ == limit_;
    }
}

void ChunkedLayer::handOver(std::uint64_t chunk, std::unique_ptr<ChunkPoints> points) {
    std::uint64_t first = 0;
    std::size_t take = 0;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const Chunk& mine = slot(chunk);
        if (mine.placed) {
            first = mine.first;
            take = mine.take;
        }
    }
    // The pages beyond the points the layer holds are its own memory, filled
    // by no other chunk: one byte of each is written ahead of the append,
    // which then runs over pages already there. Past the capacity an append
    // moves the points, and the pages are the new memory's.
    constexpr std::uint64_t kPage = 4096;
    if (take > 0 && first + take <= capacity_) {
        const std::uint64_t to = (first + take) * sizeof(pcl::PointXYZRGB);
        for (std::uint64_t at = first * sizeof(pcl::PointXYZRGB); at < to; at = (at / kPage + 1) * kPage)
            *static_cast<volatile char*>(storage_ + at) = 0;
    }
    std::unique_lock<std::mutex> hold(lock_);
    slot(chunk).points = std::move(points);
    if (appending_) return;  // the thread appending now reaches it
    appending_ = true;
    for (;;) {
        Chunk& next = slot(appendedChunks_);
        if (next.index != appendedChunks_ || !next.placed || !next.points) break;
        std::unique_ptr<ChunkPoints> ready = std::move(next.points);
        const std::size_t kept = next.take;
        hold.unlock();
        try {
            append(*ready, kept);
        } catch (...) {
            hold.lock();
            appending_ = false;
            stopped_ = true;
            hold.unlock();
            wakeAll();
            throw;
        }
        shelf_.give(std::move(ready));
        hold.lock();
        ++appendedChunks_;
        // The slot freed is the one chunk appendedChunks_ - 1 + window waits for; once
        // the last chunk placed is in, the chunks after the layer's end give up.
        if (waiting_ > 0) {
            if (complete_ && appendedChunks_ == placedChunks_) wakeAll();
            else freed_[(appendedChunks_ - 1) % chunks_.size()].notify_all();
        }
    }
    appending_ = false;
}

void ChunkedLayer::append(ChunkPoints& chunk, std::size_t take) {
    take = std::min(take, chunk.points.size());
    if (take == 0) return;
    if (take < chunk.points.size()) {
        // The layer ends inside the chunk: what follows is no point of it.
        chunk.box = LayerBox();
        for (std::size_t i = 0; i < take; ++i) chunk.box.add(chunk.points[i]);
    }
    points_.insert(points_.end(), chunk.points.data(), chunk.points.data() + take);
    box_.add(chunk.box);
    cutLines_ += static_cast<std::uint64_t>(
        std::count_if(chunk.cutLines.begin(), chunk.cutLines.end(), [take](std::size_t line) { return line < take; }));
}

void ChunkedLayer::stop() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
    }
    wakeAll();
}

void ChunkedLayer::wakeAll() {
    for (std::size_t i = 0; i < chunks_.size(); ++i) freed_[i].notify_all();
}

}  // namespace ornapcl

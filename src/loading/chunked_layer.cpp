#include "chunked_layer.h"

#include <algorithm>
#include <cstring>

namespace ornapcl {

char* ChunkScratch::reserve(std::size_t size, std::size_t keep) {
    if (size > capacity) {
        std::unique_ptr<char[]> larger(new char[size]);
        if (keep > 0) std::memcpy(larger.get(), bytes.get(), keep);
        bytes = std::move(larger);
        capacity = size;
    }
    return bytes.get();
}

ScratchShelf::Lease::Lease(ScratchShelf& shelf) : shelf_(shelf) {
    const std::lock_guard<std::mutex> hold(shelf.lock_);
    if (!shelf.free_.empty()) {
        scratch_ = std::move(shelf.free_.back());
        shelf.free_.pop_back();
        return;
    }
    // Room to give every scratch back, so that giving one back cannot fail.
    shelf.free_.reserve(shelf.made_ + 1);
    scratch_ = std::make_unique<ChunkScratch>();
    ++shelf.made_;
}

ScratchShelf::Lease::~Lease() {
    const std::lock_guard<std::mutex> hold(shelf_.lock_);
    shelf_.free_.push_back(std::move(scratch_));
}

bool ChunkTurns::await(std::uint64_t chunk) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return turn_ == chunk || stopped_; });
    return !stopped_;
}

void ChunkTurns::pass() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        ++turn_;
    }
    changed_.notify_all();
}

void ChunkTurns::stop() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
    }
    changed_.notify_all();
}

ChunkedLayer::ChunkedLayer(Points& points, std::uint64_t limit)
    : points_(points),
      start_(points.size()),
      limit_(limit),
      storage_(reinterpret_cast<char*>(points.data())),
      capacity_(points.capacity()) {
    if (limit_ == 0) complete_ = true;
}

bool ChunkedLayer::place(std::uint64_t chunk, std::size_t count, bool last, Place& place) {
    if (!placing_.await(chunk)) return false;
    place.first = start_ + placed_;
    place.take = static_cast<std::size_t>(std::min<std::uint64_t>(count, limit_ - placed_));
    placed_ += place.take;
    placing_.pass();
    if (last || placed_ == limit_) {
        // The chunks after this one add nothing: those waiting for their place give up.
        complete_ = true;
        placing_.stop();
    }
    return true;
}

void ChunkedLayer::append(std::uint64_t chunk, const Place& place, const pcl::PointXYZRGB* points,
                          const LayerBox& box) {
    // The pages beyond the points the layer holds are the layer's own memory,
    // filled by no other chunk: one byte of each is written ahead of the
    // append, which then runs over pages already there. Past the capacity
    // the append moves the points, and the pages are the new memory's.
    constexpr std::uint64_t kPage = 4096;
    const std::uint64_t from = place.first * sizeof(pcl::PointXYZRGB);
    const std::uint64_t to = (place.first + place.take) * sizeof(pcl::PointXYZRGB);
    if (place.take > 0 && place.first + place.take <= capacity_)
        for (std::uint64_t at = from; at < to; at = (at / kPage + 1) * kPage)
            *static_cast<volatile char*>(storage_ + at) = 0;
    if (!appending_.await(chunk)) return;
    points_.insert(points_.end(), points, points + place.take);
    if (place.take > 0) box_.add(box);
    appending_.pass();
}

void ChunkedLayer::stop() {
    complete_ = true;
    placing_.stop();
    appending_.stop();
}

bool ChunkedLayer::complete() const { return complete_; }

}  // namespace ornapcl

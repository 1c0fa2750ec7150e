// Chunks on threads taking their turns in order: what the chunks do in their
// turns, and what the calling thread is told, come in chunk order whatever the
// threads; a failure or a stop ends the run with no turn out of order and no
// thread left behind.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ordered_chunks.h"

namespace {

using ornapcl::ChunkTurn;
using ornapcl::runChunks;

// Later chunks finish their own work first, so that they wait for their turns.
void unevenWork(std::uint64_t chunk) { std::this_thread::sleep_for(std::chrono::microseconds((7 - chunk % 8) * 50)); }

struct Record {
    std::mutex lock;
    std::vector<std::uint64_t> turns;  // in the order the turns ran
    std::vector<std::uint64_t> told;   // in the order the calling thread was told
    std::atomic<int> inTurn{0};
    std::atomic<bool> overlapped{false};  // odd chunks of the first test record outside their turns, at once
    std::thread::id caller = std::this_thread::get_id();
    bool toldElsewhere = false;

    void turn(std::uint64_t chunk) {
        if (inTurn++ != 0) overlapped = true;
        {
            const std::lock_guard<std::mutex> hold(lock);
            turns.push_back(chunk);
        }
        --inTurn;
    }
    bool tell(std::uint64_t chunk) {
        if (std::this_thread::get_id() != caller) toldElsewhere = true;
        told.push_back(chunk);
        return true;
    }
};

std::vector<std::uint64_t> upTo(std::uint64_t count) {
    std::vector<std::uint64_t> all(count);
    std::iota(all.begin(), all.end(), std::uint64_t{0});
    return all;
}

class OrderedChunks : public ::testing::TestWithParam<unsigned> {};

TEST_P(OrderedChunks, TakeTheirTurnsAndAreToldInOrder) {
    for (const std::uint64_t count : {0u, 1u, 2u, 5u, 40u}) {
        Record record;
        std::atomic<unsigned> workers{0};
        runChunks(
            count, GetParam(),
            [&](ChunkTurn& turn) {
                if (turn.worker() >= GetParam()) ++workers;
                unevenWork(turn.chunk());
                // Every other chunk lets its turn be taken for it.
                if (turn.chunk() % 2 == 0) {
                    ASSERT_TRUE(turn.take());
                }
                record.turn(turn.chunk());
            },
            [&](std::uint64_t chunk) { return record.tell(chunk); });
        const std::string where = std::to_string(count) + " chunks";
        // Odd chunks record before their turn, in no certain order.
        std::vector<std::uint64_t> even;
        for (const std::uint64_t chunk : record.turns)
            if (chunk % 2 == 0) even.push_back(chunk);
        std::vector<std::uint64_t> expectedEven;
        for (std::uint64_t chunk = 0; chunk < count; chunk += 2) expectedEven.push_back(chunk);
        EXPECT_EQ(even, expectedEven) << where;
        EXPECT_EQ(record.turns.size(), count) << where;
        EXPECT_EQ(record.told, upTo(count)) << where;
        EXPECT_FALSE(record.toldElsewhere) << where;
        EXPECT_EQ(workers, 0u) << where << ": a worker index at or above the thread count";
    }
}

TEST_P(OrderedChunks, RunNoTwoTurnsAtOnce) {
    Record record;
    runChunks(60, GetParam(), [&](ChunkTurn& turn) {
        unevenWork(turn.chunk());
        ASSERT_TRUE(turn.take());
        record.turn(turn.chunk());
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        record.turn(turn.chunk());
    });
    EXPECT_FALSE(record.overlapped);
    std::vector<std::uint64_t> twice;
    for (const std::uint64_t chunk : upTo(60)) twice.insert(twice.end(), {chunk, chunk});
    EXPECT_EQ(record.turns, twice);
}

// A chunk that throws: the exception leaves the call once every thread has
// ended, and no chunk after it has its turn.
TEST_P(OrderedChunks, AFailureLeavesTheCallWithNoTurnAfterIt) {
    constexpr std::uint64_t kFailing = 13;
    Record record;
    std::atomic<int> running{0};
    EXPECT_THROW(runChunks(
                     40, GetParam(),
                     [&](ChunkTurn& turn) {
                         ++running;
                         unevenWork(turn.chunk());
                         if (turn.chunk() == kFailing) {
                             --running;
                             throw std::runtime_error("chunk");
                         }
                         if (turn.take()) record.turn(turn.chunk());
                         --running;
                     },
                     [&](std::uint64_t chunk) { return record.tell(chunk); }),
                 std::runtime_error);
    EXPECT_EQ(running, 0) << "a chunk still running after the call";
    // The chunks before it may give up too, once the run has stopped.
    EXPECT_EQ(record.turns, upTo(record.turns.size()));
    EXPECT_LE(record.turns.size(), kFailing);
    if (GetParam() == 1) {
        EXPECT_EQ(record.turns.size(), kFailing);
    }
    EXPECT_EQ(record.told, upTo(record.told.size()));
    EXPECT_LE(record.told.size(), record.turns.size());
}

// The calling thread stops the run: it is told of no chunk after, and the
// chunks still waiting for their turns give up.
TEST_P(OrderedChunks, StopWhenTheCallingThreadSaysSo) {
    constexpr std::uint64_t kLast = 9;
    Record record;
    std::atomic<bool> said{false};
    std::atomic<std::uint64_t> started{0};
    runChunks(
        1000, GetParam(),
        [&](ChunkTurn& turn) {
            ++started;
            // The chunks after the last wait until the calling thread has said stop.
            while (turn.chunk() > kLast && !said) std::this_thread::yield();
            unevenWork(turn.chunk());
            if (turn.take()) record.turn(turn.chunk());
        },
        [&](std::uint64_t chunk) {
            record.tell(chunk);
            if (chunk == kLast) said = true;
            return chunk != kLast;
        });
    EXPECT_EQ(record.told, upTo(kLast + 1));
    // A chunk in flight when it was said, one a thread at most, may still
    // have taken its turn; none started after.
    EXPECT_EQ(record.turns, upTo(record.turns.size()));
    EXPECT_GE(record.turns.size(), kLast + 1);
    EXPECT_LE(record.turns.size(), kLast + 1 + GetParam());
    EXPECT_LE(started, kLast + 1 + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Concurrency, OrderedChunks, ::testing::Values(1u, 2u, 3u, 16u),
                         [](const auto& tc) { return std::to_string(tc.param) + "_threads"; });

}  // namespace

// Out of memory at every allocation along a call: the k-th allocation fails,
// for k = 1, 2, ... until the call completes without reaching it.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "failing_allocator.h"
#include "ply_builder.h"
#include "test_support.h"

namespace {

using orna::test::Access;
using orna::test::Wrapper;

// Three points are enough: the tests compare which clouds an object holds and how many allocations
// it makes, not the points' values.
const std::string kLayer = orna::test::PlyBuilder()
                               .element("vertex", 3)
                               .properties(orna::test::kPlyXyzRgb)
                               .record(1, 2, 3, 10, 20, 30)
                               .record(4, 5, 6, 40, 50, 60)
                               .record(7, 8, 9, 70, 80, 90)
                               .str();

// What a host can see of an object, and which clouds it holds.
struct State {
    // Addresses, not contents: a cloud replaced by an equal one counts as a change, and two
    // objects that share a cloud compare equal here.
    std::vector<const void*> clouds;
    std::vector<std::string> descriptions;
    std::uint32_t ncolores;
    std::int32_t npoints;
    bool operator==(const State& o) const {
        return clouds == o.clouds && descriptions == o.descriptions && ncolores == o.ncolores && npoints == o.npoints;
    }
};

// Building a State allocates as well, so one taken while the allocator is armed uses up some of
// the counted allocations.
State state(Wrapper& w) {
    State s{{}, Access::descripcion(w), Access::ncolores(w), Access::npoints(w)};
    for (const auto& cloud : Access::nubes(w)) s.clouds.push_back(cloud.get());
    return s;
}

// Runs `call` with the k-th allocation failing, for every k until it succeeds;
// `check` sees whether the call threw. Returns how many failures were tried.
template <typename Call, typename Check>
long everyAllocation(Call call, Check check) {
    // A call that allocates five times fails at k = 1 to 5; at k = 6 nothing fires, so the loop
    // ends and returns 5.
    for (long k = 1;; ++k) {
        bool threw = false;
        {
            // Made before arm() and destroyed after disarm(), so its own allocations are never the
            // ones that fail. The scope ends before `check`, whose messages therefore reach the
            // real stdout.
            orna::test::QuietStdout quiet;  // the library's messages, not the test's
            failing::arm(k);
            try {
                call();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            failing::disarm();
        }
        // disarm() leaves this flag alone; the next arm() clears it.
        const bool fired = failing::fired();
        // Runs for the last, successful round too, with both flags false, so `threw == fired` also
        // demands that a call with nothing failing does not throw.
        check(threw, fired);
        if (!fired) return k - 1;
        if (k > 100000) {
            ADD_FAILURE() << "no end to the allocations";
            return k;
        }
    }
}

class AllocationFailure : public ::testing::Test {
protected:
    // Leaves object_ with two layers and two descriptions, the state the tests below start from.
    void SetUp() override {
        path_ = dir_.write("s.RGB.ply", kLayer);
        orna::test::captureStdout([&] {
            object_.addDescripcionColor("XYZ");
            object_.leerFicheroPLY_PCL(path_.c_str(), false);
            object_.addDescripcionColor("RGB");
            object_.leerFicheroPLY_PCL(path_.c_str(), true);
        });
    }
    orna::test::TempDir dir_;
    std::string path_;
    Wrapper object_;
};

TEST_F(AllocationFailure, CopyConstructorLeavesNothingHalfMade) {
    const State before = state(object_);
    // Taken after `before`, whose blocks stay alive for the whole test and so belong to the
    // baseline. The temporary State in the check is gone by the end of its statement, before
    // live() is read again.
    const long live = failing::live();
    const long tried = everyAllocation([&] { Wrapper copy(object_); },
                                       [&](bool threw, bool fired) {
                                           EXPECT_EQ(threw, fired);
                                           EXPECT_EQ(state(object_), before);
                                           EXPECT_EQ(failing::live(), live) << "nothing of a half-made copy remains";
                                       });
    // A lower bound, so that the test cannot pass by never making an allocation fail.
    EXPECT_GE(tried, 2);
}

TEST_F(AllocationFailure, AssignmentLeavesTheTargetAsItWas) {
    Wrapper target;
    orna::test::captureStdout([&] { target.leerFicheroPLY_PCL(path_.c_str(), false); });
    const State targetBefore = state(target);
    const State sourceBefore = state(object_);
    // The target is reused from round to round. It must come through each failure unchanged, so
    // targetBefore stays the right reference until the one round that succeeds.
    const long tried = everyAllocation([&] { target = object_; },
                                       [&](bool threw, bool fired) {
                                           EXPECT_EQ(threw, fired);
                                           EXPECT_EQ(state(object_), sourceBefore);
                                           if (threw) EXPECT_EQ(state(target), targetBefore);
                                       });
    EXPECT_GE(tried, 2);
    // Equal addresses: after the assignment both objects hold the same clouds, not copies of the
    // points.
    EXPECT_EQ(state(target).clouds, sourceBefore.clouds);
}

TEST_F(AllocationFailure, FailedAdditionsChangeNothingVisible) {
    const auto probe = [&](auto call) {
        return everyAllocation(
            [&] {
                // Taken inside the armed call, so k = 1 already hits the snapshot; that bad_alloc
                // passes straight to everyAllocation and `call` never runs. After a failure inside
                // `call`, the comparison below can allocate freely, since just the k-th allocation
                // fails.
                const State before = state(object_);
                try {
                    call();
                } catch (const std::bad_alloc&) {
                    EXPECT_EQ(state(object_), before);
                    throw;
                }
            },
            [](bool threw, bool fired) { EXPECT_EQ(threw, fired); });
    };
    EXPECT_GE(probe([&] { object_.addDescripcionColor("A description longer than the small-string buffer"); }), 2);
    // The cloud object, its points (Eigen's aligned malloc) and the longer layer list.
    EXPECT_GE(probe([&] { object_.procesar(); }), 3);
    EXPECT_EQ(Access::ncolores(object_), 4u) << "each addition succeeded once, at the end";
    // Two layers from SetUp and one from procesar(); a failed round that kept its layer would
    // raise the count.
    EXPECT_EQ(object_.nmodos(), 3u);
}

TEST_F(AllocationFailure, ReaderAndPathConstructorLetBadAllocOutWithoutLeaking) {
    // With s.RGB.ply from SetUp this makes a capture set of a base and one companion, and the scan
    // below adds a conversion to the constructor's work.
    dir_.write("s.ply", kLayer);
    dir_.write("x.ptx", "1\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n1 2 3 0.5\n4 5 6 0.25");
    std::string base = dir_.path() + "/s.ply";
    // The opening reads its layers on threads of its own: none may outlive a failure.
    const auto threads = [] {
        // Linux lists one entry per live thread of the process here.
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
        return n;
    };
    const std::size_t threadsBefore = threads();
    for (int which = 0; which < 2; ++which) {
        const long live = failing::live();
        const long tried = everyAllocation(
            [&] {
                if (which == 0) {
                    Wrapper w;
                    w.leerFicheroPLY_PCL(path_.c_str(), true);
                } else {
                    Wrapper w(base.data());
                }
            },
            [&](bool threw, bool fired) {
                // The allocation count is shared by all threads, so the k-th may fall on a reading
                // thread; its failure must still reach the caller as bad_alloc.
                EXPECT_EQ(threw, fired);
                EXPECT_EQ(failing::live(), live) << "allocation " << failing::counted();
                // A joined thread leaves /proc a moment after its join returns.
                for (int wait = 0; wait < 200 && threads() != threadsBefore; ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // After at most 200 waits of 5 ms, one second in all, a thread still running
                // counts as left behind.
                EXPECT_EQ(threads(), threadsBefore);
                // rfind with position 0 matches at the start of the name alone, so npos means that
                // the name does not begin with the prefix.
                for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
                    EXPECT_EQ(entry.path().filename().string().rfind(".orna-tmp", 0), std::string::npos);
            });
        EXPECT_GE(tried, which == 0 ? 5 : 20) << which;
    }
}

}  // namespace

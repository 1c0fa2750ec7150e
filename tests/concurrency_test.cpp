// Several objects opened and read on several threads at once give exactly
// what one thread gives. Run under ThreadSanitizer in CI.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ply_builder.h"
#include "test_support.h"

namespace {

using orna::test::Access;
using orna::test::Wrapper;

const char* kPtxHeader = "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1";

std::string asciiLayer(int points, int seed) {
    orna::test::PlyBuilder ply;
    ply.element("vertex", points).properties(orna::test::kPlyXyzRgb);
    for (int i = 0; i < points; ++i)
        ply.record(i * 0.25 + seed, -i, seed * 0.5, (i * 7 + seed) % 256, i % 256, seed % 256);
    return ply.str();
}

// The uchar channels take the low byte of i.
std::string binaryLayer(int points, int seed) {
    orna::test::PlyBuilder ply(orna::test::PlyEncoding::binaryLittleEndian);
    ply.element("vertex", points).properties(orna::test::kPlyXyzRgb);
    for (int i = 0; i < points; ++i) ply.record(i + seed, 2 * i, 0.5, i % 256, seed, 9);
    return ply.str();
}

// Everything a host can learn from an object, as one comparable value.
struct Digest {
    std::uint64_t layers = 0;
    std::vector<std::string> descriptions;
    std::int32_t npoints = 0;
    std::uint64_t hash = 1469598103934665603ull;
    bool operator==(const Digest& o) const {
        return layers == o.layers && descriptions == o.descriptions && npoints == o.npoints && hash == o.hash;
    }
};

Digest digest(Wrapper& w) {
    Digest d;
    d.layers = w.nmodos();
    d.descriptions = Access::descripcion(w);
    d.npoints = Access::npoints(w);
    const auto mix = [&d](const void* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            d.hash = (d.hash ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
    };
    for (const auto& layer : Access::nubes(w))
        for (const auto& p : layer->points) {
            mix(&p.x, sizeof p.x * 3);
            mix(&p.rgba, sizeof p.rgba);
        }
    mix(&Access::puntoMin(w), sizeof(Wrapper::Punto));
    mix(&Access::puntoMax(w), sizeof(Wrapper::Punto));
    return d;
}

Digest openAndDigest(const std::string& path) {
    std::string text = path;
    Wrapper w(text.data());
    Wrapper copy(w);  // reading through a copy on this thread too
    return digest(copy);
}

TEST(Concurrency, ThreadsOpeningCaptureSetsAgreeWithOneThread) {
    orna::test::TempDir a, b, shared;
    std::vector<std::string> sets;
    sets.push_back(a.write("scan.ply", asciiLayer(400, 1)));
    a.write("scan.RGB.ply", asciiLayer(400, 2));
    a.write("x.ptx", std::string("2\n2") + kPtxHeader + "\n1 2 3 0.5\n4 5 6 0.1\n7 8 9 0.9\n1 1 1 0.3");
    sets.push_back(b.write("Base.ply", binaryLayer(300, 3)));
    b.write("base.thermal.ply", asciiLayer(300, 4));
    b.write("base.REFLECTANCE.ply", binaryLayer(300, 5));
    b.write("y.ptx", std::string("1\n3") + kPtxHeader + "\n1 2 3 0 9 8 7\n4 5 6 1 1 2 3\n0 0 0 0.5 1 1 1");
    // Opened by many threads at once: no PTX file, so nothing is written there.
    sets.push_back(shared.write("s.ply", asciiLayer(500, 6)));
    shared.write("s.other.ply", binaryLayer(500, 7));

    orna::test::QuietStdout quiet;
    std::vector<Digest> expected;
    for (const std::string& set : sets) expected.push_back(openAndDigest(set));
    ASSERT_EQ(expected[0].layers, 2u);
    ASSERT_EQ(expected[1].layers, 3u);
    ASSERT_EQ(expected[2].layers, 2u);

    // The converted scans exist now, so every later opening sees the same directory.
    struct Job {
        std::size_t set;
        bool same = true;
    };
    std::vector<Job> jobs = {{0}, {1}, {2}, {2}, {2}, {2}};
    std::vector<std::thread> threads;
    for (Job& job : jobs)
        threads.emplace_back([&job, &sets, &expected] {
            for (int round = 0; round < 3; ++round)
                if (!(openAndDigest(sets[job.set]) == expected[job.set])) job.same = false;
        });
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_TRUE(jobs[i].same) << "thread " << i;
}

}  // namespace

// A layer file replaced while it is read: the reader reads the file it opened
// and checked, through that one descriptor, whatever lands on the path later.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "loading/ply_layer_reader.h"
#include "platform/input_file.h"
#include "ply_builder.h"
#include "test_support.h"

namespace {

using orna::test::Access;
using orna::test::Wrapper;

// Three binary vertices, and five ASCII ones: a mix of their headers and data
// would show in the count, the format or the values.
std::string binaryThree() {
    orna::test::PlyBuilder ply(orna::test::PlyEncoding::binaryLittleEndian);
    ply.element("vertex", 3).properties(orna::test::kPlyXyz).record(1, 2, 3).record(4, 5, 6).record(7, 8, 9);
    return ply.str();
}
const std::string kAsciiFive = [] {
    orna::test::PlyBuilder ply;
    ply.element("vertex", 5).properties(orna::test::kPlyXyz);
    for (int x = -1; x >= -5; --x) ply.record(x, 0, 0);
    return ply.str();
}();

TEST(PathSwap, TheOpenedFileIsReadWhateverReplacesIt) {
    orna::test::TempDir dir;
    const std::string path = dir.write("scan.ply", binaryThree());
    const std::string other = dir.write("other.ply", kAsciiFive);
    const std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string* replacement : {&other, &fifo}) {
        dir.write("scan.ply", binaryThree());
        ornapcl::platform::InputFile file(path.c_str());
        ASSERT_TRUE(file.isOpen());
        ASSERT_EQ(std::rename(replacement->c_str(), path.c_str()), 0);
        orna::test::QuietStdout quiet;
        const ornapcl::PlyLayerRead read = ornapcl::readPlyLayer(file, path.c_str(), path, false);
        EXPECT_EQ(read.pointsRead, 3);
        EXPECT_TRUE(read.binary);
        ASSERT_EQ(read.cloud->size(), 3u);
        EXPECT_EQ(read.cloud->points[2].z, 9.0f);
    }
}

// Another thread keeps renaming a binary file, an ASCII file and a FIFO over
// the path while it is read again and again: every read gives one of the
// files whole (a FIFO is no file: an empty layer), and none blocks.
TEST(PathSwap, ReadsDuringRenamesGiveOneWholeFile) {
    orna::test::TempDir dir;
    const std::string path = dir.write("scan.ply", binaryThree());
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (unsigned i = 0; !stop; ++i) {
            const std::string temporary = dir.path() + "/next";
            ::unlink(temporary.c_str());  // never a FIFO left to open for writing
            switch (i % 3) {
                case 0: dir.write("next", binaryThree()); break;
                case 1: dir.write("next", kAsciiFive); break;
                default: ::mkfifo(temporary.c_str(), 0600); break;
            }
            std::rename(temporary.c_str(), path.c_str());
        }
    });
    int seen[3] = {0, 0, 0};  // binary, ASCII, empty
    std::string wrong;
    {
        orna::test::QuietStdout quiet;
        for (int i = 0; i < 600; ++i) {
            Wrapper w;
            const int points = w.leerFicheroPLY_PCL(path.c_str(), false);
            const auto& layer = *Access::nubes(w)[0];
            const bool binary = points == 3 && Access::esBinario(w) && layer.size() == 3 && layer.points[2].z == 9.0f &&
                                layer.points[0].x == 1.0f;
            const bool ascii = points == 5 && !Access::esBinario(w) && layer.size() == 5 && layer.points[4].x == -5.0f;
            const bool empty = points == 0 && layer.empty();
            if (!(binary || ascii || empty)) {
                wrong = "read " + std::to_string(i) + ": " + std::to_string(points) + " points";
                break;
            }
            ++seen[binary ? 0 : ascii ? 1 : 2];
        }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(wrong, "");
    EXPECT_GT(seen[0] + seen[1], 0);
}

}  // namespace

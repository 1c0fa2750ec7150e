// The bundled samples: the generator writes the committed files again, and the
// library reads their layers as the same points in their files' colours.
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "tool_process.h"

namespace {

using orna::test::Access;
using orna::test::colourOf;
using orna::test::kSampleFiles;
using orna::test::kSamplePoints;
using orna::test::onRamp;
using orna::test::openQuietly;
using orna::test::plyRows;
using orna::test::runProgram;
using orna::test::ToolRun;
using orna::test::Wrapper;
using Rgb = std::array<int, 3>;

// Runs the generator into a fresh directory and compares each sample byte for byte with the
// committed one. A change to the generator's output therefore passes only once the regenerated
// files are committed with it.
TEST(SampleSet, TheGeneratorWritesTheCommittedFilesAgain) {
    orna::test::TempDir dir;
    const ToolRun run = runProgram(ORNA_MAKE_SAMPLES, {dir.path()});
    // Stops here on failure, as comparing files from a failed run would only bury the generator's
    // own message.
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : kSampleFiles) {
        const std::string committed = orna::test::readFile(std::string(ORNA_SAMPLES_DIR "/") + name);
        const std::string generated = orna::test::readFile(dir.path() + "/" + name);
        // Two empty strings compare equal, so an empty committed file has to be refused on its
        // own.
        EXPECT_FALSE(committed.empty()) << name;
        EXPECT_EQ(committed.size(), generated.size()) << name;
        EXPECT_TRUE(committed == generated) << name << " differs from what the generator writes now";
    }
}

TEST(SampleSet, TheLibraryReadsEveryLayerAsTheSamePointsInItsFilesColours) {
    const std::string capture = ORNA_SAMPLES_DIR "/capture/";
    const auto cloud = openQuietly(capture + "facade.ply");
    Wrapper& w = *cloud;
    ASSERT_EQ(w.nmodos(), 4u);
    EXPECT_EQ(Access::descripcion(w), (std::vector<std::string>{"XYZ", "REFLECTANCE", "RGB", "THERMAL"}));
    // The calls run inside the capture to keep whatever they print out of the test's output. A
    // kind of layer that is present gives its index in the order of the names above, and an absent
    // one gives -1.
    orna::test::captureStdout([&] {
        EXPECT_EQ(w.hayReflectance(), 1);
        EXPECT_EQ(w.hayRGB(), 2);
        EXPECT_EQ(w.hayThermal(), 3);
        EXPECT_EQ(w.hayAcoustic(), -1);
    });
    const auto& layers = Access::nubes(w);
    // An assertion, because the loop below indexes the points of each layer up to kSamplePoints
    // without a bounds check.
    for (const auto& layer : layers) ASSERT_EQ(layer->size(), static_cast<std::size_t>(kSamplePoints));

    // The colours each file holds, decoded here independently of the library.
    std::vector<Rgb> reflectance, rgb, thermal;
    for (const auto& row : plyRows(capture + "facade.REFLECTANCE.ply")) {
        // The cast truncates: an intensity of 0.5 gives 127.5 and so grey 127. Rounding here would
        // put many greys one step off.
        const int grey = static_cast<int>(static_cast<double>(std::strtof(row.at(3).c_str(), nullptr)) * 255.0);
        reflectance.push_back({grey, grey, grey});
    }
    for (const auto& row : plyRows(capture + "facade.THERMAL.ply"))
        thermal.push_back({std::stoi(row.at(3)), std::stoi(row.at(4)), std::stoi(row.at(5))});
    const std::string binary = orna::test::readFile(capture + "facade.RGB.ply");
    ASSERT_NE(binary.find("format binary_little_endian 1.0\n"), std::string::npos);
    // The 11 is the length of "end_header" with its newline, so payload is the offset of the first
    // record.
    const std::size_t payload = binary.find("end_header\n") + 11;
    ASSERT_EQ(binary.size() - payload, static_cast<std::size_t>(kSamplePoints) * 15);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kSamplePoints); ++i) {
        // Bytes are read as unsigned, since a plain char may be signed and would turn a colour of
        // 200 into -56.
        const auto* record = reinterpret_cast<const unsigned char*>(binary.data() + payload + 15 * i);
        rgb.push_back({record[12], record[13], record[14]});
    }
    ASSERT_EQ(reflectance.size(), static_cast<std::size_t>(kSamplePoints));
    ASSERT_EQ(thermal.size(), static_cast<std::size_t>(kSamplePoints));

    // Counters replace an expectation per point, so a systematic error gives one message per kind
    // instead of thousands. Slot 0 takes both position and base colour mismatches; slots 1 to 3
    // belong to the layers of those indexes.
    int mismatches[4] = {0, 0, 0, 0};
    std::set<int> rampSegments;
    for (std::size_t j = 0; j < static_cast<std::size_t>(kSamplePoints); ++j) {
        const auto& p0 = layers[0]->points[j];
        for (std::size_t k = 1; k < 4; ++k) {
            const auto& p = layers[k]->points[j];
            if (p.x != p0.x || p.y != p0.y || p.z != p0.z) ++mismatches[0];
        }
        // The base layer of a capture set is grey.
        if (colourOf(p0) != Rgb{128, 128, 128}) ++mismatches[0];
        if (colourOf(layers[1]->points[j]) != reflectance[j]) ++mismatches[1];
        if (colourOf(layers[2]->points[j]) != rgb[j]) ++mismatches[2];
        if (colourOf(layers[3]->points[j]) != thermal[j]) ++mismatches[3];
        const Rgb& t = thermal[j];
        EXPECT_TRUE(onRamp(t[0], t[1], t[2])) << "thermal point " << j << " is off the colour ramp";
        // The order of the tests matters: zero red counts as segment 0 even when green is 255. So
        // (0, 128, 255) gives 0, (128, 255, 0) gives 1 and (255, 128, 0) gives 2.
        rampSegments.insert(t[0] == 0 ? 0 : t[1] == 255 ? 1 : 2);
    }
    EXPECT_EQ(mismatches[0], 0) << "points that differ between layers, or a base point not grey";
    EXPECT_EQ(mismatches[1], 0) << "reflectance greys not taken from the Intensity column";
    EXPECT_EQ(mismatches[2], 0) << "binary RGB colours not as written";
    EXPECT_EQ(mismatches[3], 0) << "thermal colours not taken from the colour columns";
    EXPECT_EQ(rampSegments.size(), 3u) << "the temperatures should span cold, mild and warm";
    // The facade's reflectance and photo are not flat: many distinct greys and colours.
    EXPECT_GT(std::set<Rgb>(reflectance.begin(), reflectance.end()).size(), 100u);
    EXPECT_GT(std::set<Rgb>(rgb.begin(), rgb.end()).size(), 100u);
}

}  // namespace

// orna snapshot: the tiles, their options, labels, shifted coordinates, views
// and an output that is replaced whole.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pcl/common/common.h>

#include "test_support.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;
using orna::test::Access;
using orna::test::colourOf;
using orna::test::copySamples;
using orna::test::openQuietly;
using orna::test::Picture;
using orna::test::ply;
using orna::test::readPng;
using orna::test::runTool;
using orna::test::ToolRun;
using Rgb = std::array<int, 3>;

TEST(ToolSnapshot, WithoutADisplayDrawsATileOfEachLayersColoursFromOneCamera) {
    orna::test::TempDir dir;
    copySamples(dir);
    const std::string base = dir.path() + "/capture/facade.ply";
    const std::string png = dir.path() + "/facade.png";
    // No DISPLAY: the tool starts and stops a private Xvfb of its own.
    const ToolRun run = runTool({"--quiet", "snapshot", base, png}, {false, false, {}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, png + ": 1280x960 pixels, 4 tiles of 640x480, 2 per row, in layer order\n");

    const Picture picture = readPng(png);
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, 960);

    const auto cloud = openQuietly(base);
    const auto& layers = Access::nubes(*cloud);
    ASSERT_EQ(layers.size(), 4u);
    constexpr int kTileW = 640, kTileH = 480, kLabelRows = 40;
    std::vector<std::vector<bool>> masks;
    std::vector<std::map<Rgb, int>> seen(4);
    for (int k = 0; k < 4; ++k) {
        std::set<Rgb> palette;
        for (const auto& p : layers[static_cast<std::size_t>(k)]->points) palette.insert(colourOf(p));
        const int left = (k % 2) * kTileW, top = (k / 2) * kTileH;
        std::vector<bool> mask;
        long foreground = 0, inPalette = 0, labelPixels = 0;
        for (int y = 0; y < kTileH; ++y)
            for (int x = 0; x < kTileW; ++x) {
                const Rgb& c = picture.at(left + x, top + y);
                const bool lit = c != Rgb{0, 0, 0};
                if (y >= kTileH - kLabelRows) {
                    labelPixels += c[0] > 200 && c[1] > 200 && c[2] > 200;
                    continue;
                }
                mask.push_back(lit);
                if (!lit) continue;
                ++foreground;
                inPalette += palette.count(c) > 0;
                ++seen[static_cast<std::size_t>(k)][c];
            }
        EXPECT_GT(foreground, kTileW * kTileH / 4) << "tile " << k << " shows the facade large";
        EXPECT_GE(inPalette, foreground * 99 / 100) << "tile " << k << " is drawn in its layer's colours";
        EXPECT_GT(labelPixels, 100) << "tile " << k << " has its label";
        masks.push_back(mask);
    }
    // One camera and the same points: every tile covers the same pixels...
    for (int k = 1; k < 4; ++k) EXPECT_TRUE(masks[static_cast<std::size_t>(k)] == masks[0]) << "tile " << k;
    // ...each in colours of its own: the base grey alone, the others many.
    EXPECT_EQ(seen[0].size(), 1u);
    for (int k = 1; k < 4; ++k) EXPECT_GT(seen[static_cast<std::size_t>(k)].size(), 50u) << "tile " << k;
}

// Pixels of tile `k` (tiles of w x h, `columns` per row) above its label.
struct Tile {
    long lit = 0;        // pixels not of the background
    long inPalette = 0;  // of those, pixels in the layer's own colours
    int firstLitRow = -1, lastLitRow = -1;
    int height() const { return firstLitRow < 0 ? 0 : lastLitRow - firstLitRow + 1; }  // of the lit pixels
    long darkLabel = 0;                                                                // dark pixels in the label rows
};

Tile tileOf(const Picture& picture, int k, int w, int h, int columns, const Rgb& background,
            const std::set<Rgb>& palette) {
    constexpr int kLabelRows = 40;
    Tile t;
    const int left = (k % columns) * w, top = (k / columns) * h;
    for (int y = 0; y < h; ++y) {
        bool rowLit = false;
        for (int x = 0; x < w; ++x) {
            const Rgb& c = picture.at(left + x, top + y);
            if (y >= h - kLabelRows) {
                t.darkLabel += c[0] < 60 && c[1] < 60 && c[2] < 60;
                continue;
            }
            if (c == background) continue;
            ++t.lit;
            rowLit = true;
            t.inPalette += palette.count(c) > 0;
        }
        if (rowLit && t.firstLitRow < 0) t.firstLitRow = y;
        if (rowLit) t.lastLitRow = y;
    }
    return t;
}

std::set<Rgb> paletteOf(const pcl::PointCloud<pcl::PointXYZRGB>& layer) {
    std::set<Rgb> palette;
    for (const auto& p : layer.points) palette.insert(colourOf(p));
    return palette;
}

TEST(ToolSnapshot, OptionsSetTheTileSizeLayersAndTheirOrderPointSizeAndBackground) {
    orna::test::TempDir dir;
    copySamples(dir);
    const std::string base = dir.path() + "/capture/facade.ply";
    const std::string png = dir.path() + "/two.png";
    const ToolRun run = runTool(
        {"-q", "snapshot", base, png, "--size", "320x240", "--layers", "3,0", "--background", "1", "--point-size", "1"},
        {false, false, {}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, png + ": 640x240 pixels, 2 tiles of 320x240, 2 per row, in the order of --layers\n");
    const Picture picture = readPng(png);
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 240);
    const Rgb white{255, 255, 255};
    EXPECT_EQ(picture.at(0, 0), white);
    EXPECT_EQ(picture.at(639, 0), white);

    const auto cloud = openQuietly(base);
    const auto& layers = Access::nubes(*cloud);
    const Tile thermal = tileOf(picture, 0, 320, 240, 2, white, paletteOf(*layers[3]));
    const Tile grey = tileOf(picture, 1, 320, 240, 2, white, paletteOf(*layers[0]));
    for (const Tile& t : {thermal, grey}) {
        EXPECT_GT(t.lit, 320 * 240 / 20);
        EXPECT_GE(t.inPalette, t.lit * 99 / 100) << "a tile in another layer's colours";
        EXPECT_GT(t.darkLabel, 50) << "the label is dark on a light background";
    }

    // The same tile with the default 3-pixel points covers more of it.
    const ToolRun thick = runTool(
        {"-q", "snapshot", base, png, "--size", "320x240", "--layers", "0", "--background", "1"}, {false, false, {}});
    ASSERT_EQ(thick.status, 0) << thick.err;
    const Tile wide = tileOf(readPng(png), 0, 320, 240, 1, white, paletteOf(*layers[0]));
    EXPECT_GT(wide.lit, grey.lit * 3 / 2);
}

// A label fits its tile: at 320x240 the longest of the samples' ("2/4
// REFLECTANCE  (reflectance)  24576 points") is drawn smaller, never cut at the
// tile's edge; below that its parts stand on lines of their own.
TEST(ToolSnapshot, EveryLabelFitsItsTile) {
    orna::test::TempDir dir;
    copySamples(dir);
    const std::string base = dir.path() + "/capture/facade.ply";
    const std::string png = dir.path() + "/small.png";
    for (const int width : {320, 160}) {
        const int height = width * 3 / 4;
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const ToolRun run = runTool({"-q", "snapshot", base, png, "--size", size}, {false, false, {}});
        ASSERT_EQ(run.status, 0) << run.err;
        const Picture picture = readPng(png);
        for (int k = 0; k < 4; ++k) {
            const int left = (k % 2) * width, top = (k / 2) * height;
            long label = 0, atTheEdge = 0;
            // The label is white on black, in the bottom half of the tile, beside no point of that brightness.
            for (int y = height / 2; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const Rgb& c = picture.at(left + x, top + y);
                    const bool white = c[0] > 200 && c[1] > 200 && c[2] > 200;
                    label += white;
                    atTheEdge += white && x >= width - 4;
                }
            EXPECT_GT(label, 50) << size << " tile " << k << " has its label";
            EXPECT_EQ(atTheEdge, 0) << size << " tile " << k << ": the label reaches the tile's edge";
        }
    }
}

// A terrain of survey coordinates is drawn as the layers hold it after the
// shift: the very picture of the same terrain written near the origin. Without
// the shift, half-metre float steps merge its 20 cm grid.
TEST(ToolSnapshot, SurveyCoordinatesAreDrawnShifted) {
    orna::test::TempDir far, near;
    std::vector<std::string> farPoints, nearPoints;
    char line[128];
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            const double x = 0.2 * i + 0.25, y = 0.2 * j - 99.5, z = 0.01 * (i + j);
            std::snprintf(line, sizeof line, "%.17g %.17g %.17g 200 100 50", x + 500000.0, y + 7652000.0, z);
            farPoints.push_back(line);
            std::snprintf(line, sizeof line, "%.17g %.17g %.17g 200 100 50", x, y, z);
            nearPoints.push_back(line);
        }
    const std::string farBase = far.write("site.ply", ply(farPoints));
    const std::string nearBase = near.write("site.ply", ply(nearPoints));
    std::map<std::string, std::vector<Rgb>> pixels;
    for (const auto& [name, base, shift] :
         {std::make_tuple("far", farBase, "auto"), std::make_tuple("near", nearBase, "none"),
          std::make_tuple("far_unshifted", farBase, "none")}) {
        const std::string png = far.path() + "/" + name + ".png";
        const ToolRun run = runTool(
            {"-q", "snapshot", base, png, "--size", "200x200", "--view", "top", "--point-size", "1", "--shift", shift},
            {false, false, {}});
        ASSERT_EQ(run.status, 0) << name << run.err;
        pixels[name] = readPng(png).pixels;
        ASSERT_EQ(pixels[name].size(), 200u * 200u) << name;
    }
    EXPECT_TRUE(pixels["far"] == pixels["near"]);
    EXPECT_FALSE(pixels["far_unshifted"] == pixels["near"]);
}

// A flat square terrain: seen from the top (the default for a flat set) it
// fills its tile; from the front or the side it is a line; iso is between.
TEST(ToolSnapshot, EachViewLooksAlongItsAxis) {
    orna::test::TempDir dir;
    std::vector<std::string> points;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j)
            points.push_back(std::to_string(i * 0.5) + " " + std::to_string(j * 0.5) + " 0 200 100 50");
    const std::string base = dir.write("flat.ply", ply(points));
    const Rgb black{0, 0, 0};
    std::map<std::string, Tile> tiles;
    std::map<std::string, std::vector<Rgb>> pixels;
    for (const std::string view : {"", "top", "front", "side", "iso"}) {
        const std::string png = dir.path() + "/" + (view.empty() ? "auto" : view) + ".png";
        std::vector<std::string> args{"-q", "snapshot", base, png, "--size", "300x300", "--point-size", "2"};
        if (!view.empty()) args.insert(args.end(), {"--view", view});
        const ToolRun run = runTool(args, {false, false, {}});
        ASSERT_EQ(run.status, 0) << view << run.err;
        const Picture picture = readPng(png);
        ASSERT_EQ(picture.width, 300);
        tiles[view] = tileOf(picture, 0, 300, 300, 1, black, {Rgb{200, 100, 50}});
        pixels[view] = picture.pixels;
    }
    EXPECT_TRUE(pixels[""] == pixels["top"]) << "the default view of a flat set is the top view";
    EXPECT_GT(tiles["top"].height(), 200);
    EXPECT_LE(tiles["front"].height(), 6);
    EXPECT_LE(tiles["side"].height(), 6);
    EXPECT_GT(tiles["iso"].height(), 40);
    EXPECT_LT(tiles["iso"].height(), tiles["top"].height());
    for (const auto& [view, t] : tiles) EXPECT_GE(t.inPalette, t.lit * 99 / 100) << view;
}

// The picture is written whole and renamed into place: a link at its path is
// replaced, never followed; a replaced file keeps its mode; a failure to write
// (here a file-size limit, as on a full disk) leaves the earlier picture.
TEST(ToolSnapshot, TheOutputIsReplacedWholeNeverThroughALink) {
    ASSERT_TRUE(orna::test::ensureDisplay()) << "no X display, and no Xvfb to start";
    orna::test::TempDir dir;
    const std::string base = dir.write("set.ply", ply({"0 0 0 255 0 0", "1 0 0 0 255 0", "0 1 0 0 0 255"}));
    const std::string png = dir.path() + "/out.png";
    const std::string victim = dir.write("victim.png", "not to be touched");
    ASSERT_EQ(::symlink(victim.c_str(), png.c_str()), 0);
    const std::vector<std::string> args{"-q", "snapshot", base, png, "--size", "200x150"};
    const ToolRun first = runTool(args, {true, false, {}});
    ASSERT_EQ(first.status, 0) << first.err;
    struct stat info {};
    ASSERT_EQ(::lstat(png.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link is replaced by the picture";
    EXPECT_EQ(orna::test::readFile(victim), "not to be touched");
    EXPECT_EQ(readPng(png).width, 200);

    ASSERT_EQ(::chmod(png.c_str(), 0640), 0);
    const ToolRun second = runTool(args, {true, false, {}});
    ASSERT_EQ(second.status, 0) << second.err;
    ASSERT_EQ(::stat(png.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const std::string before = orna::test::readFile(png);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 2000;  // under the picture's size; the tool's own lines fit
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);  // inherited: a write past the limit fails with EFBIG
    ::setrlimit(RLIMIT_FSIZE, &small);
    const ToolRun failed =
        runTool({"-q", "snapshot", base, png, "--size", "400x300", "--point-size", "9"}, {true, false, {}});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_NE(failed.err.find("'" + png + "' cannot be written: File too large"), std::string::npos) << failed.err;
    EXPECT_EQ(failed.err.find("disk space"), std::string::npos) << failed.err;
    EXPECT_EQ(orna::test::readFile(png), before);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"out.png", "set.ply", "victim.png"}));
}

}  // namespace

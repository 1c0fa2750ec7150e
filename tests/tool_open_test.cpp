// orna open: the layer table and its JSON, the library's messages, the warnings
// of counts unlike the base's, real files, paths and descriptors.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>
#include <pcl/common/common.h>

#include "ply_builder.h"
#include "test_support.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;
using orna::test::Access;
using orna::test::copySamples;
using orna::test::kSamplePoints;
using orna::test::lines;
using orna::test::openQuietly;
using orna::test::ply;
using orna::test::runProgram;
using orna::test::runTool;
using orna::test::ToolRun;
using orna::test::words;
using orna::test::Wrapper;
using Rgb = std::array<int, 3>;

struct TableRow {
    std::string index, description, kind, points;
    std::string box;  // "(x, y, z) .. (x, y, z)"
};

std::vector<TableRow> tableRows(const std::string& out) {
    std::vector<TableRow> rows;
    const std::vector<std::string> all = lines(out);
    for (std::size_t i = 2; i < all.size(); ++i) {
        const std::vector<std::string> w = words(all[i]);
        if (w.size() < 4) continue;
        TableRow row{w[0], w[1], w[2], w[3], ""};
        const std::size_t open = all[i].find('(');
        if (open != std::string::npos) row.box = all[i].substr(open);
        rows.push_back(row);
    }
    return rows;
}

std::string boxText(const pcl::PointCloud<pcl::PointXYZRGB>& layer) {
    pcl::PointXYZRGB low, high;
    pcl::getMinMax3D(layer, low, high);
    char text[256];
    std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f) .. (%.3f, %.3f, %.3f)", low.x, low.y, low.z, high.x, high.y,
                  high.z);
    return text;
}

// The table the tool should print, from the library's own view of the set.
std::vector<TableRow> expectedRows(const std::string& base) {
    const auto cloud = openQuietly(base);
    Wrapper& w = *cloud;
    const std::array<int, 4> kinds = orna::test::kindQueries(w);
    const char* names[4] = {"rgb", "thermal", "reflectance", "other"};
    std::vector<TableRow> rows;
    for (std::size_t i = 0; i < w.nmodos(); ++i) {
        std::string kind;
        for (int k = 0; k < 4; ++k)
            if (kinds[k] == static_cast<int>(i)) kind += (kind.empty() ? "" : ",") + std::string(names[k]);
        const auto& layer = *Access::nubes(w)[i];
        rows.push_back({std::to_string(i), Access::descripcion(w)[i], kind.empty() ? "-" : kind,
                        std::to_string(layer.size()), boxText(layer)});
    }
    return rows;
}

void expectTable(const std::string& out, const std::vector<TableRow>& expected) {
    const std::vector<TableRow> rows = tableRows(out);
    ASSERT_EQ(rows.size(), expected.size()) << out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].index, expected[i].index) << out;
        EXPECT_EQ(rows[i].description, expected[i].description) << out;
        EXPECT_EQ(rows[i].kind, expected[i].kind) << out;
        EXPECT_EQ(rows[i].points, expected[i].points) << out;
        EXPECT_EQ(rows[i].box, expected[i].box) << out;
    }
}

TEST(ToolOpen, PrintsTheLibrarysLayersWithItsMessagesOnStandardErrorOrNone) {
    orna::test::TempDir dir;
    copySamples(dir);
    const std::string base = dir.path() + "/capture/facade.ply";
    const std::vector<TableRow> expected = expectedRows(base);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(expected[3].points, std::to_string(kSamplePoints));

    const ToolRun loud = runTool({"open", base});
    EXPECT_EQ(loud.status, 0) << loud.err;
    expectTable(loud.out, expected);
    EXPECT_EQ(lines(loud.out).at(0), "capture set " + base + ": 4 layers");
    EXPECT_NE(loud.err.find("Cargando fichero: "), std::string::npos) << "the library's own messages are shown";
    EXPECT_NE(loud.err.find("No puntos leidos: 24576"), std::string::npos);
    EXPECT_EQ(loud.out.find("Cargando"), std::string::npos) << "standard output holds the table only";

    const ToolRun quiet = runTool({"--quiet", "open", base});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, loud.out);
    EXPECT_EQ(quiet.err, "");
}

// The tool's warnings on standard error: "orna: warning: " lines.
std::vector<std::string> warningsIn(const std::string& err) {
    std::vector<std::string> out;
    for (const std::string& line : lines(err))
        if (line.rfind("orna: warning: ", 0) == 0) out.push_back(line.substr(15));
    return out;
}

// Layers of different sizes, companions in any letter case, a file of another
// set, and a PTX scan: the opener converts it into a companion, which is a
// layer from the next opening on. Each layer whose count is not the base's is
// named in a warning that leaves the exit status alone.
TEST(ToolOpen, CountsEachLayerFromTheLayersAndWarnsOfCountsUnlikeTheBases) {
    orna::test::TempDir dir;
    const std::string base = dir.write("scan.ply", ply({"0 0 0", "1 0 0", "2 0 0"}, false));
    dir.write("scan.thermal.ply", ply({"0 0 0 0 0 255", "5 5 5 255 0 0"}));
    dir.write("Scan.Rgb.ply", ply({"0 0 0 1 2 3", "1 0 0 1 2 3", "2 0 0 1 2 3", "3 0 0 1 2 3"}));
    dir.write("scan.OTHER.ply", ply({"7 7 7 1 1 1"}));
    dir.write("other.RGB.ply", ply({"9 9 9 1 1 1"}));
    const std::string scan = dir.write("scan.ptx",
                                       "1\n5\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
                                       "0 0 -1 0.1\n0 0 1 0.2\n0 1 0 0.3\n1 0 0 0.4\n0 2 0 0.5\n");
    using Row = std::array<std::string, 4>;  // description, kind, points, box
    const Row xyz{"XYZ", "-", "3", "(0.000, 0.000, 0.000) .. (2.000, 0.000, 0.000)"};
    const Row other{"OTHER", "other", "1", "(7.000, 7.000, 7.000) .. (7.000, 7.000, 7.000)"};
    const Row ptx{"PTX", "-", "5", "(0.000, 0.000, -1.000) .. (1.000, 2.000, 1.000)"};
    const Row rgb{"RGB", "rgb", "4", "(0.000, 0.000, 0.000) .. (3.000, 0.000, 0.000)"};
    const Row thermal{"THERMAL", "thermal", "2", "(0.000, 0.000, 0.000) .. (5.000, 5.000, 5.000)"};

    bool first = true;
    for (const std::vector<Row>& want :
         {std::vector<Row>{xyz, other, rgb, thermal}, std::vector<Row>{xyz, other, ptx, rgb, thermal}}) {
        const ToolRun run = runTool({"open", base});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<TableRow> rows = tableRows(run.out);
        ASSERT_EQ(rows.size(), want.size()) << run.out;
        std::vector<std::string> expectedWarnings;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ((Row{rows[i].description, rows[i].kind, rows[i].points, rows[i].box}), want[i]) << run.out;
            if (i > 0)
                expectedWarnings.push_back("layer " + std::to_string(i) + " (" + want[i][0] + ") has " + want[i][2] +
                                           (want[i][2] == "1" ? " point" : " points") +
                                           ", the base layer 3: they cannot hold the same points");
        }
        EXPECT_EQ(warningsIn(run.err), expectedWarnings) << run.err;
        // The first opening converts the scan, and says so; the next keeps the output, newer than the scan.
        const std::string announced = "orna: converting '" + scan + "' into '" + scan + ".ply'\n";
        if (first) EXPECT_NE(run.err.find(announced), std::string::npos) << run.err;
        else EXPECT_EQ(run.err.find("orna: converting"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::exists(scan + ".ply"));
        first = false;
    }
}

// A surveyor's own conversion beside a set (with --rgb, say) survives an
// opening with --no-convert, and a plain one while it is newer than the scan;
// --reconvert rewrites it, and names it.
TEST(ToolOpen, NoConvertLeavesTheConvertedScansAsTheyAre) {
    orna::test::TempDir dir;
    const std::string base = dir.write("site.ply", ply({"0 0 0 9 9 9", "1 0 0 9 9 9"}));
    const std::string scan = dir.write("site.ptx",
                                       "1\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
                                       "0 0 1 0.1 10 20 30\n0 1 0 0.9 40 50 60\n");
    const std::string own = ply({"0 0 1 10 20 30", "0 1 0 40 50 60"});
    dir.write("site.ptx.ply", own);

    const ToolRun kept = runTool({"open", "--no-convert", base});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(orna::test::readFile(scan + ".ply"), own);
    EXPECT_EQ(kept.err.find("orna: converting"), std::string::npos) << kept.err;
    EXPECT_EQ(kept.err.find("Fichero out:"), std::string::npos) << "the library converted nothing either";
    ASSERT_EQ(tableRows(kept.out).size(), 2u) << kept.out;
    EXPECT_EQ(tableRows(kept.out)[1].description, "PTX");

    const ToolRun plain = runTool({"--quiet", "open", base});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(orna::test::readFile(scan + ".ply"), own);

    const ToolRun loud = runTool({"open", "--reconvert", base});
    EXPECT_EQ(loud.status, 0) << loud.err;
    EXPECT_NE(loud.err.find("orna: converting '" + scan + "' into '" + scan +
                            ".ply', which is rewritten (--no-convert keeps it)\n"),
              std::string::npos)
        << loud.err;
    dir.write("site.ptx.ply", own);
    const ToolRun rewritten = runTool({"--quiet", "open", "--reconvert", base});
    EXPECT_EQ(rewritten.status, 0) << rewritten.err;
    EXPECT_NE(orna::test::readFile(scan + ".ply"), own);
    EXPECT_EQ(rewritten.err, "") << "--quiet hides the conversion line too";
}

// --json: every fact of each layer, checked against the files' own headers
// and PCL's view of the library's layers, on the samples and a cut-off layer.
TEST(ToolOpen, JsonGivesEachLayersFileFactsAndBox) {
    orna::test::TempDir dir;
    copySamples(dir);
    const std::string capture = dir.path() + "/capture/";
    dir.write("capture/facade.CUT.ply", orna::test::PlyBuilder()
                                            .element("vertex", 24576)
                                            .properties(orna::test::kPlyXyzRgb)
                                            .record(1, 2, 3, 4, 5, 6)
                                            .record(-1, -2, -3, 4, 5, 6)
                                            .str());
    const std::string base = capture + "facade.ply";
    const ToolRun run = runTool({"--quiet", "open", "--json", base});
    ASSERT_EQ(run.status, 0) << run.err;

    Json::Value doc;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(run.out);
    ASSERT_TRUE(Json::parseFromStream(builder, in, &doc, &errors)) << errors << run.out;
    EXPECT_EQ(doc["set"].asString(), base);
    const Json::Value& layers = doc["layers"];
    const std::vector<std::string> names{"facade.ply", "facade.CUT.ply", "facade.REFLECTANCE.ply", "facade.RGB.ply",
                                         "facade.THERMAL.ply"};
    const std::vector<std::string> kinds{"geometry", "custom", "reflectance", "rgb", "thermal"};
    ASSERT_EQ(layers.size(), names.size()) << run.out;

    const auto cloud = openQuietly(base);
    for (Json::ArrayIndex i = 0; i < layers.size(); ++i) {
        const Json::Value& l = layers[i];
        const std::string file = capture + names[i];
        const std::string text = orna::test::readFile(file);
        const std::string header = text.substr(0, text.find("end_header\n"));
        EXPECT_EQ(l["index"].asUInt(), i);
        EXPECT_EQ(l["file"].asString(), file);
        EXPECT_EQ(l["kind"].asString(), kinds[i]);
        EXPECT_EQ(l["description"].asString(), Access::descripcion(*cloud)[i]);
        const auto& points = *Access::nubes(*cloud)[i];
        EXPECT_EQ(l["points"].asInt64(), static_cast<std::int64_t>(points.size()));
        EXPECT_EQ(l["declaredPoints"].asInt64(), std::stoll(header.substr(header.find("element vertex ") + 15)));
        EXPECT_EQ(l["format"].asString(), words(lines(header).at(1)).at(1));
        std::vector<std::string> declared, given;
        for (const std::string& line : lines(header))
            if (line.rfind("property ", 0) == 0) declared.push_back(line.substr(9));
        for (const Json::Value& p : l["properties"]) given.push_back(p["type"].asString() + " " + p["name"].asString());
        EXPECT_EQ(given, declared);
        pcl::PointXYZRGB low, high;
        pcl::getMinMax3D(points, low, high);
        const Json::Value& box = l["boundingBox"];
        const float want[6] = {low.x, low.y, low.z, high.x, high.y, high.z};
        for (Json::ArrayIndex a = 0; a < 3; ++a) {
            EXPECT_EQ(box["min"][a].asFloat(), want[a]) << "layer " << i << " axis " << a;
            EXPECT_EQ(box["max"][a].asFloat(), want[3 + a]) << "layer " << i << " axis " << a;
            EXPECT_EQ(l["shift"][a].asDouble(), 0.0) << "the samples need no shift";
        }
    }
    // The cut-off layer: the lines it holds, and a warning (also in the document).
    EXPECT_EQ(layers[1]["pointsRead"].asInt64(), 2);
    EXPECT_EQ(layers[0]["pointsRead"].asInt64(), kSamplePoints);
    const std::vector<std::string> warned = warningsIn(run.err);
    ASSERT_FALSE(warned.empty()) << run.err;
    EXPECT_NE(warned[0].find("'" + capture + "facade.CUT.ply' declares 24576 vertices but holds 2"), std::string::npos)
        << run.err;
    EXPECT_EQ(doc["warnings"].size(), warned.size());
}

// Survey coordinates: --json gives each layer's shift, and its box plus the
// shift is the file's own box to the millimetre; without a shift it is not.
TEST(ToolOpen, JsonGivesTheShiftThatTakesTheBoxBackToTheFiles) {
    orna::test::TempDir dir;
    orna::test::PlyBuilder file(orna::test::PlyEncoding::binaryLittleEndian);
    file.element("vertex", 1000).properties({"double x", "double y", "double z"});
    for (int i = 0; i < 1000; ++i) file.record(500000.01 + 0.0371 * i, 7651900.2 + 0.001 * i, 431.66 - 0.0005 * i);
    const std::string base = dir.write("site.ply", file.str());
    dir.write("site.RGB.ply", file.str());
    const double low[3] = {500000.01, 7651900.2, 431.66 - 0.0005 * 999};
    const double high[3] = {500000.01 + 0.0371 * 999, 7651900.2 + 0.001 * 999, 431.66};
    for (const char* shift : {"auto", "none"}) {
        const ToolRun run = runTool({"-q", "open", "--json", "--shift", shift, base});
        ASSERT_EQ(run.status, 0) << run.err;
        Json::Value doc;
        std::istringstream in(run.out);
        std::string errors;
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &doc, &errors)) << errors << run.out;
        ASSERT_EQ(doc["layers"].size(), 2u);
        const bool automatic = std::string(shift) == "auto";
        const double expected[3] = {automatic ? 500000.0 : 0.0, automatic ? 7652000.0 : 0.0, 0.0};
        double worst = 0.0;
        for (const Json::Value& layer : doc["layers"])
            for (Json::ArrayIndex a = 0; a < 3; ++a) {
                EXPECT_EQ(layer["shift"][a].asDouble(), expected[a]) << shift << " axis " << a;
                const double s = layer["shift"][a].asDouble();
                worst = std::max({worst, std::fabs(layer["boundingBox"]["min"][a].asDouble() + s - low[a]),
                                  std::fabs(layer["boundingBox"]["max"][a].asDouble() + s - high[a])});
            }
        if (automatic) EXPECT_LE(worst, 1e-3) << run.out;
        else EXPECT_GT(worst, 0.1) << run.out;
        EXPECT_EQ(doc["warnings"].size(), automatic ? 0u : 1u) << run.out;
    }
}

// Real files from other programs: a set of three unlike point counts opens
// with a warning per layer unlike the base.
TEST(ToolOpen, RealFilesOfUnlikeCountsWarn) {
    ORNA_REQUIRE_SHARED_FIXTURES(fixtures);
    orna::test::TempDir dir;
    fs::copy(fixtures + "/ply/easy3d_bunny.ply", dir.path() + "/set.ply");
    fs::copy(fixtures + "/ply/meshlab_brain.ply", dir.path() + "/set.BRAIN.ply");
    fs::copy(fixtures + "/ply/stanford_bun_zipper_res4.ply", dir.path() + "/set.ZIPPER.ply");
    const ToolRun set = runTool({"--quiet", "open", dir.path() + "/set.ply"});
    EXPECT_EQ(set.status, 0) << set.err;
    const std::vector<TableRow> rows = tableRows(set.out);
    ASSERT_EQ(rows.size(), 3u) << set.out << set.err;
    EXPECT_EQ((std::vector<std::string>{rows[0].points, rows[1].points, rows[2].points}),
              (std::vector<std::string>{"15447", "18844", "453"}));
    EXPECT_EQ(warningsIn(set.err),
              (std::vector<std::string>{
                  "layer 1 (BRAIN) has 18844 points, the base layer 15447: they cannot hold the same points",
                  "layer 2 (ZIPPER) has 453 points, the base layer 15447: they cannot hold the same points"}));
}

// Real files with an intensity of another name shade a REFLECTANCE layer; one
// with colours only gets a warning that it shows no reflectance.
TEST(ToolOpen, RealIntensityFilesShadeTheirReflectanceLayer) {
    ORNA_REQUIRE_FIXTURE(colours, "ply/cgal_colors.ply");
    ORNA_REQUIRE_FIXTURE(points, "ply/assimp_points.ply");
    orna::test::TempDir dir;
    fs::copy(colours, dir.path() + "/cgal.ply");
    fs::copy(colours, dir.path() + "/cgal.REFLECTANCE.ply");
    fs::copy(points, dir.path() + "/pts.ply");
    fs::copy(points, dir.path() + "/pts.REFLECTANCE.ply");
    const ToolRun shaded = runTool({"--quiet", "open", dir.path() + "/cgal.ply"});
    EXPECT_EQ(shaded.status, 0) << shaded.err;
    EXPECT_EQ(shaded.err, "");
    const ToolRun flat = runTool({"--quiet", "open", dir.path() + "/pts.ply"});
    EXPECT_EQ(flat.status, 0) << flat.err;
    EXPECT_EQ(warningsIn(flat.err), (std::vector<std::string>{"layer 1 (REFLECTANCE): '" + dir.path() +
                                                              "/pts.REFLECTANCE.ply' has no intensity property, so "
                                                              "the layer shows no reflectance"}));
}

// A real PLY with no vertex element, or "ply " as its first line, gets the right word.
TEST(ToolOpen, RealFilesWithOddHeadersGetTheirOwnMessages) {
    ORNA_REQUIRE_FIXTURE(noVertex, "ply/pdal_no_vertex.ply");
    ORNA_REQUIRE_FIXTURE(simpleText, "ply/pdal_simple_text.ply");
    orna::test::TempDir dir;
    const ToolRun none = runTool({"open", noVertex});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("pdal_no_vertex.ply' is a PLY file without a vertex element"), std::string::npos)
        << none.err;
    fs::copy(simpleText, dir.path() + "/text.ply");
    const ToolRun spaced = runTool({"--quiet", "open", dir.path() + "/text.ply"});
    EXPECT_EQ(spaced.status, 0) << spaced.err;
    EXPECT_NE(spaced.out.find(": 1 layer\n"), std::string::npos) << spaced.out;
    ASSERT_EQ(tableRows(spaced.out).size(), 1u);
    EXPECT_EQ(tableRows(spaced.out)[0].points, "3");
}

// A relative path gets "./" where the library's naming rules find no directory
// before its first ".ply", so that the library opens it: a bare name, or one
// whose only directory comes after a ".ply" of its own. The path keeps its
// spelling otherwise.
TEST(ToolOpen, RelativePathsGetTheDirectoryTheLibrarysNamingRulesAskFor) {
    orna::test::TempDir dir;
    ASSERT_EQ(::mkdir((dir.path() + "/sets.ply").c_str(), 0755), 0);
    dir.write("bare.ply", ply({"0 0 0 1 2 3"}));
    dir.write("sets.ply/base.ply", ply({"0 0 0 1 2 3", "1 1 1 4 5 6"}));
    ::mkdir((dir.path() + "/sub").c_str(), 0755);
    dir.write("sub/set.ply", ply({"0 0 0 1 2 3"}));
    const struct {
        const char* operand;
        const char* shown;
    } cases[] = {{"bare.ply", "./bare.ply: 1 layer"},
                 {"sets.ply/base.ply", "./sets.ply/base.ply: 1 layer"},
                 {"sub/set.ply", "capture set sub/set.ply: 1 layer"}};
    for (const auto& c : cases) {
        const ToolRun run = runProgram(
            "/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" -q open \"$3\"", "sh", dir.path(), ORNA_TOOL, c.operand});
        EXPECT_EQ(run.status, 0) << c.operand << ": " << run.err;
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
    }
}

// A set whose directory cannot be listed loads its base alone: the opener's
// report says why, as a warning (in the JSON too), and the set still opens.
// Backslashes alone are cut at the last one: "p\s.ply" lists a directory "p"
// that is not there.
TEST(ToolOpen, ADirectoryThatCannotBeListedIsWarnedOf) {
    orna::test::TempDir dir;
    dir.write("p\\s.ply", ply({"0 0 0 1 2 3"}));
    dir.write("p\\s.rgb.ply", ply({"0 0 0 1 2 3"}));
    const std::string warned =
        "orna: warning: the directory 'p' cannot be listed: No such file or directory; the base file was read alone\n";
    for (const char* json : {"", "--json"}) {
        const ToolRun run = runProgram("/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" -q open \"$3\" $4", "sh", dir.path(),
                                                   ORNA_TOOL, "p\\s.ply", json});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, warned);
        EXPECT_NE(run.out.find(*json ? "\"warnings\": [\"the directory 'p' cannot be listed" : "p\\\\s.ply: 1 layer\n"),
                  std::string::npos)
            << run.out;
    }
}

// A set of 31 layers read under a limit of 6 descriptors: the layers take
// turns for the two there are, and every one loads.
TEST(ToolDescriptors, OpenUnderSixDescriptorsLoadsEveryLayer) {
#if defined(ORNA_SANITIZER)
    // UBSan's first check of each dynamic type opens a pipe, which a process
    // this starved of descriptors cannot: it reports a bad object instead.
    // The library's side runs under the sanitizers in library_faults_test.cpp.
    GTEST_SKIP() << "a sanitizer's checks take descriptors of their own";
#endif
    orna::test::TempDir dir;
    const std::string layer = ply({"1 2 3 9 9 9", "4 5 6 9 9 9", "7 8 9 9 9 9"});
    for (int i = 0; i < 30; ++i) dir.write("s.T" + std::to_string(100 + i) + ".ply", layer);
    const std::string base = dir.write("s.ply", layer);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const ToolRun run = runProgram("/usr/bin/prlimit", {"--nofile=6", ORNA_TOOL, "-q", "open", base, "--json"});
        ASSERT_EQ(run.status, 0) << run.err;
        Json::Value root;
        ASSERT_TRUE(Json::Reader().parse(run.out, root)) << run.out;
        ASSERT_EQ(root["layers"].size(), 31u);
        for (const Json::Value& l : root["layers"]) EXPECT_EQ(l["points"].asInt(), 3) << l["file"].asString();
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace

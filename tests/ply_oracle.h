// Binary PLY files generated from a layout, and what the layer reader must
// make of them: PCL 1.13's PLYReader is the oracle, with this library's own
// reading rules applied on top of its result. Shared by the differential
// tests and the differential fuzz target.
#ifndef ORNA_PLY_ORACLE_H
#define ORNA_PLY_ORACLE_H

#include <cstdint>
#include <string>
#include <vector>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

namespace orna::oracle {

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

struct Layout {
    bool bigEndian = false;
    // Header lines of the elements before the vertex element ("element origin 1",
    // "property double x"); their records are written too.
    std::vector<std::string> before;
    // The vertex properties, as after "property ": "float x", "list uchar int idx".
    std::vector<std::string> vertex;
    // Header lines of the elements after the vertex element.
    std::vector<std::string> after;
    unsigned listLength = 3;  // items of every list
};

struct Generated {
    std::string bytes;  // the whole file
    // The value of each scalar vertex property in each record; NaN for lists.
    std::vector<std::vector<double>> values;
    std::size_t vertexStart = 0;          // offset of the first vertex record
    std::size_t recordBytes = 0;          // bytes of one vertex record
    std::vector<std::size_t> recordEnds;  // offset after each vertex record
};

// A file of `records` vertices with pseudo-random values drawn from `seed`.
Generated generate(const Layout& layout, std::uint32_t records, std::uint32_t seed);

// What the path and the multi-layer flag let a binary layer show.
enum class Shown {
    colourFirst,  // an untagged single layer or a tagged one: colour, else intensity grey, else 128
    grey,         // an untagged layer of a capture set: 128
};
struct ReadMode {
    const char* name;
    const char* tagPath;
    bool multiLayer;
    Shown shown;
};
extern const ReadMode kReadModes[3];

// Whether PCL's reading of a file of this layout and record count is the
// oracle: the files it reads as their names say. Outside them PCL crashes,
// mixes up records, or reads colours and fields this library reads otherwise
// on purpose.
bool pclIsOracle(const Layout& layout, std::uint32_t records);

// pcl::PLYReader::read into a PointXYZRGB cloud; false when it fails.
bool readWithPcl(const std::string& path, Cloud& cloud);

// PCL's layer with this library's rules on top: coordinates and colour
// channels of any numeric type taken from the file, the grey of an
// "Intensity" (or of a raw "intensity" over the layer's range), and the
// painting `shown` asks for.
Cloud expectedLayer(const Layout& layout, const Generated& file, const Cloud& pcl, Shown shown);

// PCL's "Failed to find match for field" warnings, less those for fields this
// library does read (coordinates and colours of other types).
std::vector<std::string> expectedWarnings(const Layout& layout, const std::vector<std::string>& pclLines);

// "" when the clouds have the same points with the same x, y, z (bit for bit,
// any NaN equal to any NaN) and r, g, b, a; else the first difference.
std::string firstDifference(const Cloud& expected, const Cloud& actual);

// The header lines of a layout, "end_header" included, as one text.
std::string headerText(const Layout& layout);

}  // namespace orna::oracle

#endif

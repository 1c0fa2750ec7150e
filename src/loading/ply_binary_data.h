// The vertex records of a binary PLY file, decoded straight into a layer.
#ifndef ORNAPCL_PLY_BINARY_DATA_H
#define ORNAPCL_PLY_BINARY_DATA_H

#include <cstdint>
#include <string_view>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "loading/chunked_layer.h"
#include "loading/coordinate_shift.h"
#include "loading/layer_box.h"
#include "loading/layer_tags.h"
#include "loading/ply_columns.h"
#include "loading/ply_header.h"
#include "platform/byte_source.h"

namespace ornapcl {

// Appends the vertices of the file whose header is `header` to `layer`: the
// bytes after the header are `head`, then the rest of `source`; `offset` is
// where `head` starts in the file. Elements before the (first) vertex element
// are walked and skipped; lists inside it are skipped; nothing after it is read.
// Only complete records become points, and reading stops at the first byte
// that cannot belong to the layout (a negative list count, the end of the
// data). Returns the points appended.
//
// x, y, z of any type become floats, less `shift` (in double) on the axes
// where it is not 0; with no shift a float coordinate is copied as it is.
// Colour comes from the columns when
// `paint.colour`, else an intensity v gives the grey v * 255 (truncated, low
// byte) or, raw, is held for greysOverTheirRange, else 128. The alpha byte is what PCL's reader leaves in it: the top
// byte of a packed colour, the uchar alpha beside a uchar triple (0 without
// one), 255 otherwise. The points' box is added to `box`.
//
// With a pool, records of a fixed size after elements of a fixed size are read
// in chunks of whole records on its threads, when the source reads by offset:
// then only the records the file held when it was opened are read.
std::uint64_t readBinaryVertices(const PlyHeader& header, const PlyColumns& columns, const LayerPaint& paint,
                                 std::string_view head, std::uint64_t offset, platform::ByteSource& source,
                                 pcl::PointCloud<pcl::PointXYZRGB>& layer, LayerBox& box, const Shift& shift = {},
                                 const DataReading& reading = {});

// The coordinates of the first vertex record, in double as the file holds
// them (0 for an axis it does not declare); false when there is no complete one.
bool readFirstBinaryVertex(const PlyHeader& header, const PlyColumns& columns, std::string_view head,
                           std::uint64_t offset, platform::ByteSource& source, double xyz[3]);

}  // namespace ornapcl

#endif

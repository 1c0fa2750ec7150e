#include "ply_binary_layer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include <pcl/PCLPointCloud2.h>
#include <pcl/conversions.h>
#include <pcl/io/ply_io.h>

#include "number_parse.h"
#include "ply_binary_check.h"

namespace ornapcl {
namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;
using Field = pcl::PCLPointField;

template <typename T>
double load(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return static_cast<double>(value);
}

bool numeric(std::uint8_t datatype) { return datatype >= Field::INT8 && datatype <= Field::FLOAT64; }

// The field fromPCLPointCloud2 maps to a float member of the point, as createMapping matches it.
bool mapsAsFloat(const Field& f, const char* name) {
    return f.name == name && f.datatype == Field::FLOAT32 && (f.count == 1 || f.count == 0);
}

// Calls visit(i, offset) for every point i of the blob, with the offset of its
// first byte, walking rows and columns as fromPCLPointCloud2 does.
template <typename Visit>
void forEachPoint(const pcl::PCLPointCloud2& blob, Visit visit) {
    std::size_t i = 0;
    for (std::uint64_t row = 0; row < blob.height; ++row)
        for (std::uint64_t col = 0, at = row * blob.row_step; col < blob.width; ++col, at += blob.point_step)
            visit(i++, static_cast<std::size_t>(at));
}

std::uint64_t pointCount(const pcl::PCLPointCloud2& blob) { return std::uint64_t{blob.width} * blob.height; }

// Every byte the conversion reads for any field named x, y, z, rgb or rgba,
// at any point, lies inside the blob's data.
bool blobInBounds(const pcl::PCLPointCloud2& blob) {
    const std::uint64_t count = pointCount(blob);
    if (count > UINT32_MAX) return false;
    if (count == 0) return true;
    const std::uint64_t last = (blob.height - 1ull) * blob.row_step + (blob.width - 1ull) * blob.point_step;
    if (last + blob.point_step > blob.data.size()) return false;
    for (const Field& f : blob.fields) {
        if (f.name != "x" && f.name != "y" && f.name != "z" && f.name != "rgb" && f.name != "rgba") continue;
        const std::uint64_t size = static_cast<std::uint64_t>(pcl::getFieldSize(f.datatype)) * std::max<std::uint32_t>(f.count, 1);
        if (std::uint64_t{f.offset} + size > blob.point_step) return false;
    }
    return true;
}

// PCL's conversion copies x, y and z only from FLOAT32 fields and leaves the
// others at 0: the first numeric field of each name is found here, to be
// copied after the conversion.
void otherCoordinateFields(const pcl::PCLPointCloud2& blob, const Field* fields[3]) {
    static const char* const kNames[3] = {"x", "y", "z"};
    for (int axis = 0; axis < 3; ++axis) {
        fields[axis] = nullptr;
        const auto& all = blob.fields;
        if (std::any_of(all.begin(), all.end(), [&](const Field& f) { return mapsAsFloat(f, kNames[axis]); })) continue;
        const auto it = std::find_if(all.begin(), all.end(), [&](const Field& f) {
            return f.name == kNames[axis] && f.count == 1 && numeric(f.datatype);
        });
        if (it != all.end()) fields[axis] = &*it;
    }
}

// PCL packs uchar red, green, blue as FLOAT32 "rgb", and with alpha as UINT32
// "rgba"; the point type wants the same bits as FLOAT32 "rgb".
void packedColourAsRgb(pcl::PCLPointCloud2& blob) {
    auto& fields = blob.fields;
    if (std::any_of(fields.begin(), fields.end(), [](const Field& f) { return mapsAsFloat(f, "rgb"); })) return;
    for (Field& f : fields) {
        if ((f.name == "rgb" || f.name == "rgba") && f.count == 1 &&
            (f.datatype == Field::UINT32 || f.datatype == Field::INT32 || f.datatype == Field::FLOAT32)) {
            f.name = "rgb";
            f.datatype = Field::FLOAT32;
            return;
        }
    }
}

template <typename T>
void fillAxis(const pcl::PCLPointCloud2& blob, std::uint32_t offset, float pcl::PointXYZRGB::*member, Cloud& layer) {
    const std::uint8_t* const data = blob.data.data() + offset;
    forEachPoint(blob, [&](std::size_t i, std::size_t at) {
        layer.points[i].*member = narrowToFloat(load<T>(data + at));
    });
}

// One pass per coordinate, with the field's type resolved once.
void fillAxis(const pcl::PCLPointCloud2& blob, const Field& f, float pcl::PointXYZRGB::*member, Cloud& layer) {
    switch (f.datatype) {
        case Field::INT8: return fillAxis<std::int8_t>(blob, f.offset, member, layer);
        case Field::UINT8: return fillAxis<std::uint8_t>(blob, f.offset, member, layer);
        case Field::INT16: return fillAxis<std::int16_t>(blob, f.offset, member, layer);
        case Field::UINT16: return fillAxis<std::uint16_t>(blob, f.offset, member, layer);
        case Field::INT32: return fillAxis<std::int32_t>(blob, f.offset, member, layer);
        case Field::UINT32: return fillAxis<std::uint32_t>(blob, f.offset, member, layer);
        case Field::FLOAT32: return fillAxis<float>(blob, f.offset, member, layer);
        default: return fillAxis<double>(blob, f.offset, member, layer);
    }
}

bool convert(pcl::PCLPointCloud2& blob, Cloud& layer) {
    if (!blobInBounds(blob)) return false;
    if (pointCount(blob) == 0) {
        layer.clear();
        layer.width = blob.width;
        layer.height = blob.height;
        return true;
    }
    if (blob.data.empty()) {
        // Vertices without a byte of data (an element without properties):
        // PCL's conversion would take the address of the empty buffer. Every
        // point keeps its default value, as the conversion would leave it.
        const Eigen::Vector4f origin = layer.sensor_origin_;
        const Eigen::Quaternionf orientation = layer.sensor_orientation_;
        layer = Cloud(blob.width, blob.height);
        layer.is_dense = blob.is_dense != 0;
        layer.sensor_origin_ = origin;
        layer.sensor_orientation_ = orientation;
        return true;
    }
    packedColourAsRgb(blob);
    const Field* coordinates[3];
    otherCoordinateFields(blob, coordinates);
    pcl::fromPCLPointCloud2(blob, layer);
    float pcl::PointXYZRGB::*const members[3] = {&pcl::PointXYZRGB::x, &pcl::PointXYZRGB::y, &pcl::PointXYZRGB::z};
    for (int axis = 0; axis < 3; ++axis)
        if (const Field* f = coordinates[axis]) fillAxis(blob, *f, members[axis], layer);
    return true;
}

}  // namespace

void readBinaryLayer(const char* path, int declaredVertices, pcl::PointCloud<pcl::PointXYZRGB>& layer) {
    PlyBinaryVerdict verdict;
    {
        std::ifstream in(path, std::ios::binary);
        verdict = checkBinaryPly(in);
    }
    // The outcome of a file PCL cannot read: the declared default points, as
    // many as the payload could hold.
    const auto unreadable = [&] {
        const std::uint64_t declared = declaredVertices > 0 ? static_cast<std::uint64_t>(declaredVertices) : 0;
        layer = Cloud(static_cast<std::uint32_t>(std::min(declared, verdict.pointCapacity())), 1);
    };
    if (!verdict.safe()) {
        unreadable();
        return;
    }
    try {
        pcl::PLYReader reader;
        pcl::PCLPointCloud2 blob;
        int version = 0;
        if (reader.read(path, blob, layer.sensor_origin_, layer.sensor_orientation_, version, 0) < 0 || !convert(blob, layer))
            unreadable();
    } catch (const std::exception&) {
        unreadable();
    }
}

}  // namespace ornapcl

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

double numberAt(std::uint8_t datatype, const std::uint8_t* p) {
    switch (datatype) {
        case Field::INT8: return load<std::int8_t>(p);
        case Field::UINT8: return load<std::uint8_t>(p);
        case Field::INT16: return load<std::int16_t>(p);
        case Field::UINT16: return load<std::uint16_t>(p);
        case Field::INT32: return load<std::int32_t>(p);
        case Field::UINT32: return load<std::uint32_t>(p);
        case Field::FLOAT32: return load<float>(p);
        default: return load<double>(p);
    }
}

bool numeric(std::uint8_t datatype) { return datatype >= Field::INT8 && datatype <= Field::FLOAT64; }

// The field fromPCLPointCloud2 maps to a float member of the point, as createMapping matches it.
bool mapsAsFloat(const Field& f, const char* name) {
    return f.name == name && f.datatype == Field::FLOAT32 && (f.count == 1 || f.count == 0);
}

// Where point `i` of the blob starts, as fromPCLPointCloud2 walks rows and columns.
class BlobPoints {
public:
    explicit BlobPoints(const pcl::PCLPointCloud2& blob) : blob_(blob) {}
    std::uint64_t count() const { return std::uint64_t{blob_.width} * blob_.height; }
    std::uint64_t offset(std::uint64_t i) const {
        return (i / blob_.width) * blob_.row_step + (i % blob_.width) * blob_.point_step;
    }

private:
    const pcl::PCLPointCloud2& blob_;
};

// Every byte the conversion reads for any field named x, y, z, rgb or rgba,
// at any point, lies inside the blob's data.
bool blobInBounds(const pcl::PCLPointCloud2& blob) {
    const BlobPoints points(blob);
    if (points.count() > UINT32_MAX) return false;
    if (points.count() == 0) return true;
    if (points.offset(points.count() - 1) + blob.point_step > blob.data.size()) return false;
    for (const Field& f : blob.fields) {
        if (f.name != "x" && f.name != "y" && f.name != "z" && f.name != "rgb" && f.name != "rgba") continue;
        const std::uint64_t size = static_cast<std::uint64_t>(pcl::getFieldSize(f.datatype)) * std::max<std::uint32_t>(f.count, 1);
        if (std::uint64_t{f.offset} + size > blob.point_step) return false;
    }
    return true;
}

// PCL's conversion copies x, y and z only from FLOAT32 fields and leaves the
// others at 0. Fields of 4 bytes or more are narrowed to FLOAT32 in place;
// narrower ones are returned in `late`, to be filled after the conversion.
void coordinatesToFloat(pcl::PCLPointCloud2& blob, const Field* late[3]) {
    static const char* const kNames[3] = {"x", "y", "z"};
    const BlobPoints points(blob);
    for (int axis = 0; axis < 3; ++axis) {
        late[axis] = nullptr;
        const auto& fields = blob.fields;
        if (std::any_of(fields.begin(), fields.end(), [&](const Field& f) { return mapsAsFloat(f, kNames[axis]); })) continue;
        auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) {
            return f.name == kNames[axis] && f.count == 1 && numeric(f.datatype);
        });
        if (it == fields.end()) continue;
        Field& field = blob.fields[static_cast<std::size_t>(it - fields.begin())];
        if (pcl::getFieldSize(field.datatype) < 4) {
            late[axis] = &field;
            continue;
        }
        for (std::uint64_t i = 0; i < points.count(); ++i) {
            std::uint8_t* p = blob.data.data() + points.offset(i) + field.offset;
            const float value = narrowToFloat(numberAt(field.datatype, p));
            std::memcpy(p, &value, sizeof value);
        }
        field.datatype = Field::FLOAT32;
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

bool convert(pcl::PCLPointCloud2& blob, Cloud& layer) {
    if (!blobInBounds(blob)) return false;
    if (std::uint64_t{blob.width} * blob.height == 0) {
        layer.clear();
        layer.width = blob.width;
        layer.height = blob.height;
        return true;
    }
    const Field* late[3];
    coordinatesToFloat(blob, late);
    packedColourAsRgb(blob);
    pcl::fromPCLPointCloud2(blob, layer);
    const BlobPoints points(blob);
    for (int axis = 0; axis < 3; ++axis) {
        if (!late[axis]) continue;
        for (std::uint64_t i = 0; i < points.count(); ++i) {
            const double value = numberAt(late[axis]->datatype, blob.data.data() + points.offset(i) + late[axis]->offset);
            pcl::PointXYZRGB& point = layer.points[static_cast<std::size_t>(i)];
            (axis == 0 ? point.x : axis == 1 ? point.y : point.z) = static_cast<float>(value);
        }
    }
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

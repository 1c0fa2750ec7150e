// orna_make_samples: writes the bundled sample data, a synthetic building
// facade on a winter evening, seen by a scanner standing in the street.
//
//   OUTDIR/capture/facade.ply              geometry (ASCII, x y z only)
//   OUTDIR/capture/facade.REFLECTANCE.ply  laser return strength (ASCII, Intensity 0..1)
//   OUTDIR/capture/facade.RGB.ply          photo colours (binary little-endian)
//   OUTDIR/capture/facade.THERMAL.ply      surface temperature through the colour ramp (ASCII)
//   OUTDIR/scan/facade.ptx                 a coarser scan of the same facade, x y z intensity r g b
//
// The output is byte-for-byte the same on every run and machine: coordinates
// are rounded to whole millimetres and written from integers, and the scene
// uses only arithmetic and square roots (correctly rounded in IEEE 754), no
// other libm function, and an integer hash for its noise.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ORNA_TOOL_PCL.h"

namespace {

// Capture-set grid: columns across the facade, rows from the street up to the roof.
constexpr int kColumns = 192;
constexpr int kRows = 128;
// The PTX scan samples the same scene on a coarser grid.
constexpr int kScanColumns = 160;
constexpr int kScanRows = 100;
// Where the scanner stands, in metres (also the PTX header's position).
constexpr double kScanner[3] = {0.0, 0.0, 1.6};
// The thermal layer maps this temperature range (degrees Celsius) onto the ramp.
constexpr double kColdest = -2.0;
constexpr double kWarmest = 12.0;

enum class Material { street, pavement, plinth, lowerWall, upperWall, cornice, glass, frame, door };

struct Rect {
    double x0, x1, z0, z1;
    bool holds(double x, double z) const { return x >= x0 && x <= x1 && z >= z0 && z <= z1; }
    // Distance from (x, z) to the rectangle, 0 inside.
    double distance(double x, double z) const {
        const double dx = std::max({x0 - x, 0.0, x - x1});
        const double dz = std::max({z0 - z, 0.0, z - z1});
        return std::sqrt(dx * dx + dz * dz);
    }
};

const Rect kWindows[] = {
    {-4.9, -3.5, 0.9, 2.4}, {-2.5, -1.1, 0.9, 2.4}, {1.1, 2.5, 0.9, 2.4}, {3.5, 4.9, 0.9, 2.4}, {-4.9, -3.5, 4.3, 5.9},
    {-2.5, -1.1, 4.3, 5.9}, {-0.6, 0.6, 4.3, 5.9},  {1.1, 2.5, 4.3, 5.9}, {3.5, 4.9, 4.3, 5.9},
};
const Rect kDoor = {-0.55, 0.55, 0.0, 2.3};

struct SurfacePoint {
    long long mm[3];  // position, whole millimetres
    Material material;
    double temperature;  // degrees Celsius
    double reflectance;  // 0..1
    int rgb[3];
};

// A value in [-1, 1] fixed by the grid cell and a salt.
double noise(int column, int row, std::uint32_t salt) {
    std::uint32_t h = static_cast<std::uint32_t>(column) * 0x9E3779B1u ^ static_cast<std::uint32_t>(row) * 0x85EBCA77u ^
                      salt * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return static_cast<double>(h) / 2147483647.5 - 1.0;
}

// A soft bump: 1 at distance 0, 1/4 at `radius`, soon gone beyond.
double falloff(double distance, double radius) {
    const double q = distance / radius;
    const double f = 1.0 / (1.0 + q * q);
    return f * f;
}

int channel(double value) { return static_cast<int>(std::clamp(value, 0.0, 255.0)); }

void setGrey(SurfacePoint& p, double r, double g, double b, double jitter) {
    p.rgb[0] = channel(r + jitter);
    p.rgb[1] = channel(g + jitter);
    p.rgb[2] = channel(b + jitter);
}

// The facade at (u, v) of the unit square; u runs along the street, v from the
// street's far edge (0) up to the top of the wall (1).
SurfacePoint facadeAt(double u, double v, int column, int row) {
    const double n1 = noise(column, row, 1);
    const double n2 = noise(column, row, 2);
    const double n3 = noise(column, row, 3);
    const double x = -6.0 + 12.0 * u;
    double y = 0.0;
    double z = 0.0;
    SurfacePoint p{};
    double normal[3] = {0.0, 0.0, 1.0};

    if (v < 0.25) {
        // Street, then pavement along the wall; a slight camber drains the street.
        y = 1.0 + 5.0 * (v / 0.25);
        z = 0.03 * (1.0 - (x / 6.0) * (x / 6.0));
        const bool pavement = y >= 4.2;
        p.material = pavement ? Material::pavement : Material::street;
        // The heated basement warms the ground next to the wall.
        const double basement = 1.8 * falloff(6.0 - y, 0.5);
        p.temperature = (pavement ? -0.6 : -1.2) + 0.3 * n1 + basement;
        p.reflectance = pavement ? 0.46 + 0.06 * n2 : 0.18 + 0.05 * n2;
        if (pavement) setGrey(p, 150, 146, 138, 8.0 * n3);
        else setGrey(p, 68, 70, 74, 10.0 * n3);
    } else {
        y = 6.0;
        z = 8.0 * (v - 0.25) / 0.75;
        normal[0] = 0.0;
        normal[1] = -1.0;
        normal[2] = 0.0;
        const Rect* opening = nullptr;
        for (const Rect& w : kWindows)
            if (w.holds(x, z)) opening = &w;
        if (opening) {
            const double centre = 0.5 * (opening->x0 + opening->x1);
            const bool frame = x - opening->x0 < 0.08 || opening->x1 - x < 0.08 || z - opening->z0 < 0.08 ||
                               opening->z1 - z < 0.08 || std::fabs(x - centre) < 0.04;
            const double height = (z - opening->z0) / (opening->z1 - opening->z0);
            if (frame) {
                p.material = Material::frame;
                y += 0.06;
                p.temperature = 6.5 + 0.2 * n1;
                p.reflectance = 0.82 + 0.03 * n2;
                setGrey(p, 236, 236, 230, 4.0 * n3);
            } else {
                // Double glazing leaks heat, most at the top where the room's warm air gathers.
                p.material = Material::glass;
                y += 0.12;
                p.temperature = 8.5 + 1.5 * height + 0.2 * n1;
                p.reflectance = 0.05 + 0.02 * n2;
                // The sky's reflection is lighter towards the top of the pane.
                setGrey(p, 96 + 40 * height, 128 + 40 * height, 160 + 40 * height, 5.0 * n3);
            }
        } else if (kDoor.holds(x, z)) {
            p.material = Material::door;
            y += 0.08;
            // A draught under the door.
            p.temperature = 7.0 + 4.0 * falloff(z, 0.15) + 0.2 * n1;
            p.reflectance = 0.28 + 0.04 * n2;
            p.rgb[0] = channel(112 + 6.0 * n3);
            p.rgb[1] = channel(72 + 6.0 * n3);
            p.rgb[2] = channel(42 + 6.0 * n3);
        } else {
            double warmth = 1.0 + 0.12 * z + 0.2 * n1;
            if (z < 0.5) {
                p.material = Material::plinth;
                warmth = 1.5 + 0.2 * n1;
                p.reflectance = 0.38 + 0.04 * n2;
                p.rgb[0] = channel(120 + 8.0 * n3);
                p.rgb[1] = channel(58 + 8.0 * n3);
                p.rgb[2] = channel(46 + 8.0 * n3);
            } else if (z >= 7.6) {
                // Heat lost through the roof.
                p.material = Material::cornice;
                warmth = 4.8 + 0.2 * n1;
                p.reflectance = 0.72 + 0.03 * n2;
                setGrey(p, 222, 216, 204, 4.0 * n3);
            } else if (z < 3.6) {
                p.material = Material::lowerWall;
                p.reflectance = 0.64 + 0.04 * n2;
                p.rgb[0] = channel(201 + 6.0 * n3);
                p.rgb[1] = channel(176 + 6.0 * n3);
                p.rgb[2] = channel(136 + 6.0 * n3);
            } else {
                p.material = Material::upperWall;
                p.reflectance = 0.58 + 0.04 * n2;
                p.rgb[0] = channel(196 + 6.0 * n3);
                p.rgb[1] = channel(136 + 6.0 * n3);
                p.rgb[2] = channel(72 + 6.0 * n3);
            }
            // Thermal bridges round the openings, radiators under the windows.
            for (const Rect& w : kWindows) {
                warmth += 2.4 * falloff(w.distance(x, z), 0.25);
                const double dx = (x - 0.5 * (w.x0 + w.x1)) / 0.6;
                const double dz = (z - (w.z0 - 0.45)) / 0.3;
                warmth += 3.0 * falloff(std::sqrt(dx * dx + dz * dz), 1.0);
            }
            warmth += 2.0 * falloff(kDoor.distance(x, z), 0.25);
            p.temperature = warmth;
        }
    }

    // Returns weaken as the beam meets the surface at a grazing angle.
    const double to[3] = {kScanner[0] - x, kScanner[1] - y, kScanner[2] - z};
    const double range = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    const double facing = std::fabs(to[0] * normal[0] + to[1] * normal[1] + to[2] * normal[2]) / range;
    p.reflectance = std::clamp(p.reflectance * (0.55 + 0.45 * facing), 0.01, 0.99);

    p.mm[0] = std::llround(x * 1000.0);
    p.mm[1] = std::llround(y * 1000.0);
    p.mm[2] = std::llround(z * 1000.0);
    return p;
}

// "-1.234" for -1234 with three decimals, from integers only.
std::string fixed(long long value, int decimals) {
    long long scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const long long magnitude = value < 0 ? -value : value;
    std::string fraction = std::to_string(magnitude % scale);
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    return (value < 0 ? "-" : "") + std::to_string(magnitude / scale) + "." + fraction;
}

std::string xyzText(const SurfacePoint& p) {
    return fixed(p.mm[0], 3) + " " + fixed(p.mm[1], 3) + " " + fixed(p.mm[2], 3);
}

long long thousandths(double value) { return std::llround(value * 1000.0); }

// The library finds its columns by counting header lines; every header is
// written in the one shape its reader expects, without comments.
std::string asciiHeader(std::size_t vertices, const char* properties) {
    return "ply\nformat ascii 1.0\nelement vertex " + std::to_string(vertices) +
           "\nproperty float x\nproperty float y\nproperty float z\n" + properties + "end_header\n";
}

const char kColourProperties[] = "property uchar red\nproperty uchar green\nproperty uchar blue\n";

void appendFloatLE(std::string& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFFu));
}

bool writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "orna_make_samples: cannot write %s\n", path.string().c_str());
        return false;
    }
    std::printf("%s: %zu bytes\n", path.string().c_str(), content.size());
    return true;
}

bool writeCaptureSet(const std::filesystem::path& dir) {
    std::vector<SurfacePoint> points;
    points.reserve(static_cast<std::size_t>(kColumns) * kRows);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            points.push_back(facadeAt(static_cast<double>(column) / (kColumns - 1),
                                      static_cast<double>(row) / (kRows - 1), column, row));

    std::string base = asciiHeader(points.size(), "");
    std::string thermal = asciiHeader(points.size(), kColourProperties);
    std::string reflectance = asciiHeader(points.size(), "property float Intensity\n");
    std::string rgb = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(points.size()) +
                      "\nproperty float x\nproperty float y\nproperty float z\n" + kColourProperties + "end_header\n";
    for (const SurfacePoint& p : points) {
        const std::string xyz = xyzText(p);
        base += xyz + "\n";

        int red = 0, green = 0, blue = 0;
        const double t = (p.temperature - kColdest) / (kWarmest - kColdest);
        TORVEN_PCL::PointCloudWrapper::escalaColor(static_cast<float>(std::clamp(t, 0.0, 1.0)), red, green, blue);
        thermal += xyz + " " + std::to_string(red) + " " + std::to_string(green) + " " + std::to_string(blue) + "\n";

        reflectance += xyz + " " + fixed(thousandths(p.reflectance), 3) + "\n";

        // The same floats the ASCII files give: the nearest double of the
        // decimal, narrowed to float, as a reader of "1.234" gets it.
        for (long long mm : p.mm) appendFloatLE(rgb, static_cast<float>(static_cast<double>(mm) / 1000.0));
        for (int c : p.rgb) rgb.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
    return writeFile(dir / "facade.ply", base) && writeFile(dir / "facade.REFLECTANCE.ply", reflectance) &&
           writeFile(dir / "facade.RGB.ply", rgb) && writeFile(dir / "facade.THERMAL.ply", thermal);
}

bool writeScan(const std::filesystem::path& dir) {
    const auto micro = [](double v) { return fixed(std::llround(v * 1e6), 6); };
    const std::string position = micro(kScanner[0]) + " " + micro(kScanner[1]) + " " + micro(kScanner[2]);
    // Columns, rows, the scanner's position and axes, then its registration matrix.
    std::string text = std::to_string(kScanColumns) + "\n" + std::to_string(kScanRows) + "\n" + position + "\n" +
                       "1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n0.000000 0.000000 1.000000\n"
                       "1.000000 0.000000 0.000000 0.000000\n0.000000 1.000000 0.000000 0.000000\n"
                       "0.000000 0.000000 1.000000 0.000000\n" +
                       position + " 1.000000\n";
    // Points in the scanner's own frame, column by column as a scanner sweeps.
    const long long origin[3] = {thousandths(kScanner[0]), thousandths(kScanner[1]), thousandths(kScanner[2])};
    for (int column = 0; column < kScanColumns; ++column)
        for (int row = 0; row < kScanRows; ++row) {
            const SurfacePoint p = facadeAt(static_cast<double>(column) / (kScanColumns - 1),
                                            static_cast<double>(row) / (kScanRows - 1), column + 1000, row);
            const double intensity = std::clamp(p.reflectance + 0.02 * noise(column, row, 4), 0.0, 1.0);
            text += fixed(p.mm[0] - origin[0], 3) + " " + fixed(p.mm[1] - origin[1], 3) + " " +
                    fixed(p.mm[2] - origin[2], 3) + " " + fixed(std::llround(intensity * 10000.0), 4) + " " +
                    std::to_string(p.rgb[0]) + " " + std::to_string(p.rgb[1]) + " " + std::to_string(p.rgb[2]) + "\n";
        }
    return writeFile(dir / "facade.ptx", text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(
            "usage: orna_make_samples OUTDIR\n"
            "  Writes the sample capture set to OUTDIR/capture and the sample PTX scan to OUTDIR/scan.\n",
            argc == 2 && std::strcmp(argv[1], "--help") == 0 ? stdout : stderr);
        return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    const std::filesystem::path root(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(root / "capture", error);
    std::filesystem::create_directories(root / "scan", error);
    if (error) {
        std::fprintf(stderr, "orna_make_samples: cannot create directories under %s: %s\n", argv[1],
                     error.message().c_str());
        return 1;
    }
    return writeCaptureSet(root / "capture") && writeScan(root / "scan") ? 0 : 1;
}

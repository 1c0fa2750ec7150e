// orna: looks at PLY layers through the library.
#include <cstdio>
#include <cstring>

#include "ORNA_TOOL_PCL.h"

namespace {

int usage(std::FILE* out) {
    std::fputs(
        "usage: orna read FILE.ply [--multi]\n"
        "  Reads one PLY file as a layer and prints the layer count, the points read\n"
        "  and the first points. --multi reads it as the base layer of a capture set.\n",
        out);
    return out == stdout ? 0 : 2;
}

int readCommand(const char* path, bool multiLayer) {
    TORVEN_PCL::PointCloudWrapper cloud;
    const int points = cloud.leerFicheroPLY_PCL(path, multiLayer);
    std::printf("\n\nfile: %s\nlayers: %llu\npoints read: %d\n", path,
                static_cast<unsigned long long>(cloud.nmodos()), points);
    const int shown = points < 5 ? points : 5;
    for (int j = 0; j < shown; ++j)
        std::printf("  point %d: %.6f %.6f %.6f  rgb %d %d %d\n", j, cloud.X(0, j), cloud.Y(0, j),
                    cloud.Z(0, j), cloud.R(0, j), cloud.G(0, j), cloud.B(0, j));
    if (points == 0) {
        std::fprintf(stderr, "orna: no point read from %s\n", path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return usage(stdout);
    if (argc >= 3 && !std::strcmp(argv[1], "read")) {
        const bool multi = argc >= 4 && !std::strcmp(argv[3], "--multi");
        return readCommand(argv[2], multi);
    }
    return usage(stderr);
}

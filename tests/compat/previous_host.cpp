// A host compiled against the public header of the previous release, run
// against today's library: the class layout and every member it calls must
// still be there and behave. Prints what it reads, one line per layer.
#include <cstdio>

#include "ORNA_TOOL_PCL.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    TORVEN_PCL::PointCloudWrapper set(argv[1]);
    TORVEN_PCL::PointCloudWrapper copy;
    copy = set;  // assignment and the copy share the clouds
    std::fprintf(stderr, "layers %llu rgb %d thermal %d reflectance %d other %d\n",
                 static_cast<unsigned long long>(copy.nmodos()), copy.hayRGB(), copy.hayThermal(),
                 copy.hayReflectance(), copy.hayAcoustic());
    for (int i = 0; i < static_cast<int>(copy.nmodos()); ++i)
        std::fprintf(stderr, "layer %d first %.6f %.6f %.6f %d %d %d\n", i, copy.X(i, 0), copy.Y(i, 0), copy.Z(i, 0),
                     copy.R(i, 0), copy.G(i, 0), copy.B(i, 0));
    return copy.nmodos() > 0 ? 0 : 1;
}

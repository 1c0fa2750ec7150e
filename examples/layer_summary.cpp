// Opens a capture set and prints its layers' kinds and the first point of the thermal layer.
#include <cstdio>

#include <ORNA_TOOL_PCL.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    TORVEN_PCL::PointCloudWrapper set(argv[1]);  // the base file; its companions come along
    if (set.nmodos() == 0) return 1;
    const int thermal = set.hayThermal();
    std::printf("\nlayers: %llu, rgb %d, thermal %d\n", static_cast<unsigned long long>(set.nmodos()), set.hayRGB(),
                thermal);
    if (thermal >= 0)
        std::printf("first thermal point: %.3f %.3f %.3f colour %d %d %d\n", set.X(thermal, 0), set.Y(thermal, 0),
                    set.Z(thermal, 0), set.R(thermal, 0), set.G(thermal, 0), set.B(thermal, 0));
    return 0;
}

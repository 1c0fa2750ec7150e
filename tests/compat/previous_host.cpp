// A host compiled against the public header of the previous release, run
// against today's library: the class layout and every member that header declares must
// still be there (each is referenced below) and behave. Prints what it reads,
// one line per layer.
#include <cstdio>
#include <cstring>

#include "ORNA_TOOL_PCL.h"

namespace {

using W = TORVEN_PCL::PointCloudWrapper;

// Every member the previous header declares, referenced at run time: the host
// does not link if one of them is gone, whether it calls it below or not.
template <typename... Members>
void referenceAll(Members... members) {
    volatile unsigned char sink = 0;
    const auto touch = [&sink](const auto& member) {
        unsigned char bytes[sizeof member];
        std::memcpy(bytes, &member, sizeof member);
        for (const unsigned char b : bytes) sink = static_cast<unsigned char>(sink ^ b);
    };
    (touch(members), ...);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    referenceAll(&W::nmodos, &W::X, &W::Y, &W::Z, &W::R, &W::G, &W::B, &W::addDescripcionColor, &W::hayRGB,
                 &W::hayThermal, &W::hayReflectance, &W::hayAcoustic, &W::procesar, &W::leerFicheroPLY_PCL,
                 &W::escalaColor, &W::ptx2ply, &W::visualizar, static_cast<W& (W::*)(const W&)>(&W::operator=));
    {
        const W empty;
        const W copied(empty);  // the copy constructor, which nothing else here calls
    }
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

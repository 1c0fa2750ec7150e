// A minimal host for the end-to-end viewer test: opens a capture set through
// the shared library and runs the viewer until its window is closed.
#include <cstdio>

#include "ORNA_TOOL_PCL.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    TORVEN_PCL::PointCloudWrapper cloud(argv[1]);
    std::printf("\nlayers: %llu\n", static_cast<unsigned long long>(cloud.nmodos()));
    std::fflush(stdout);
    cloud.visualizar();
    std::printf("\nvisualizar returned\n");
    return 0;
}

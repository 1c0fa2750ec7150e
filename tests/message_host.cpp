// A host that shows the library's messages as they come: its standard output
// unbuffered, as its standard error is, so that where both reach one file the
// order between them is the order in which they were said.
#include <cstdio>

#include "ORNA_TOOL_PCL.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    TORVEN_PCL::PointCloudWrapper set(argv[1]);
    std::printf("\nlayers: %llu\n", static_cast<unsigned long long>(set.nmodos()));
    return 0;
}

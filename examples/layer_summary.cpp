// Opens a capture set silently and prints its layers' kinds and the first
// point of the thermal layer; when nothing loads, the reason.
#include <cstdio>

#include <ORNA_TOOL_PCL.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using TORVEN_PCL::LayerKind;
    TORVEN_PCL::OpenOptions options;
    options.silent = true;  // the library's progress text is not this program's output
    TORVEN_PCL::OpenReport report;
    // The base file; its companions come along.
    TORVEN_PCL::PointCloudWrapper set = TORVEN_PCL::PointCloudWrapper::open(argv[1], options, report);
    if (set.layerCount() == 0) {
        std::fprintf(stderr, "layer_summary: %s\n", report.error.c_str());
        return 1;
    }
    if (!report.error.empty()) std::fprintf(stderr, "layer_summary: warning: %s\n", report.error.c_str());
    const int thermal = set.layerOfKind(LayerKind::thermal);
    std::printf("layers: %d, rgb %d, thermal %d\n", set.layerCount(), set.layerOfKind(LayerKind::rgb), thermal);
    if (thermal >= 0 && set.layerPoints(thermal) > 0)
        std::printf("first thermal point: %.3f %.3f %.3f colour %d %d %d\n", set.X(thermal, 0), set.Y(thermal, 0),
                    set.Z(thermal, 0), set.R(thermal, 0), set.G(thermal, 0), set.B(thermal, 0));
    return 0;
}

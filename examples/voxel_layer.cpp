// Runs a PCL voxel-grid filter on one layer of a capture set, straight on the
// library's own cloud: no point is copied out through the accessors.
#include <cstdio>
#include <cstdlib>

#include <pcl/filters/voxel_grid.h>

#include <ORNA_TOOL_PCL.h>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: voxel_layer BASE.ply [LEAF_SIZE]\n");
        return 2;
    }
    const float leaf = argc == 3 ? std::strtof(argv[2], nullptr) : 0.25f;
    TORVEN_PCL::OpenOptions options;
    options.convertPtx = false;  // read the set as it is
    options.silent = true;       // the library's progress messages are not this program's output
    TORVEN_PCL::OpenReport report;
    const TORVEN_PCL::PointCloudWrapper set = TORVEN_PCL::PointCloudWrapper::open(argv[1], options, report);
    if (set.layerCount() == 0) {
        std::fprintf(stderr, "voxel_layer: %s\n", report.error.c_str());
        return 1;
    }

    for (int i = 0; i < set.layerCount(); ++i) {
        pcl::VoxelGrid<pcl::PointXYZRGB> grid;
        grid.setInputCloud(set.layerCloud(i));
        grid.setLeafSize(leaf, leaf, leaf);
        pcl::PointCloud<pcl::PointXYZRGB> voxels;
        grid.filter(voxels);
        const char* description = set.layerDescription(i);
        std::printf("layer %d %s: %lld points, %zu voxels of %.3g\n", i, description ? description : "(marker)",
                    static_cast<long long>(set.layerPoints(i)), voxels.size(), static_cast<double>(leaf));
    }
    return 0;
}

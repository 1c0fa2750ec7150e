// A host compiled against the header before the option and result types grew,
// run against today's library: it opens with OpenOptions and converts with
// ConvertOptions as that header lays them out, and prints what it gets back.
// Guard bytes around the result show a library that writes a larger one.
#include <cstdio>
#include <cstring>

#include "ORNA_TOOL_PCL.h"

namespace {

using W = TORVEN_PCL::PointCloudWrapper;

void counted(double, void* context) { ++*static_cast<int*>(context); }
void told(const char*, const char*, void* context) { ++*static_cast<int*>(context); }

struct Guarded {
    unsigned char before[64];
    TORVEN_PCL::ConvertResult result;
    unsigned char after[64];
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    TORVEN_PCL::OpenOptions open;
    open.convertPtx = false;
    open.threads = 2;
    int conversions = 0;
    open.converting = told;
    open.context = &conversions;
    open.shift.mode = TORVEN_PCL::ShiftMode::given;
    open.shift.x = 1000.0;
    open.shift.y = -250.0;
    open.shift.z = 0.5;
    const W set = W::open(argv[1], open);
    double shift[3] = {0, 0, 0};
    set.layerShift(0, shift);
    std::printf("open: layers %llu points %lld shift %.3f %.3f %.3f told %d\n",
                static_cast<unsigned long long>(const_cast<W&>(set).nmodos()),
                static_cast<long long>(set.layerPoints(0)), shift[0], shift[1], shift[2], conversions);

    TORVEN_PCL::ConvertOptions convert;
    convert.intensityColour = false;
    convert.allScans = true;
    convert.registered = true;
    convert.output = argv[3];
    int progress = 0;
    convert.progress = counted;
    convert.context = &progress;
    Guarded guarded;
    std::memset(guarded.before, 0x5a, sizeof guarded.before);
    std::memset(guarded.after, 0x5a, sizeof guarded.after);
    guarded.result = W::convertScan(argv[2], convert);
    bool intact = true;
    for (int i = 0; i < 64; ++i) intact = intact && guarded.before[i] == 0x5a && guarded.after[i] == 0x5a;
    const TORVEN_PCL::ConvertResult& r = guarded.result;
    std::printf("convert: ok %d scans %d declared %lld written %lld error '%s' progress %s guards %s\n", r.ok, r.scans,
                static_cast<long long>(r.declaredPoints), static_cast<long long>(r.writtenPoints), r.error.c_str(),
                progress > 0 ? "yes" : "no", intact ? "intact" : "overwritten");
    return intact ? 0 : 1;
}

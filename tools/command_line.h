// What the orna command line asks for, parsed and checked, with no I/O.
#ifndef ORNA_TOOL_COMMAND_LINE_H
#define ORNA_TOOL_COMMAND_LINE_H

#include <string>
#include <vector>

#include "ORNA_TOOL_PCL.h"

namespace orna::tool {

enum class ViewDirection { automatic, front, top, side, iso };

struct SnapshotSettings {
    int tileWidth = 640;
    int tileHeight = 480;
    int pointSize = 3;
    std::vector<int> layers;  // the layers drawn, in this order; empty: all of them
    ViewDirection view = ViewDirection::automatic;
    double background = 0.0;  // grey level, 0 black to 1 white, as the viewer's 'b' steps it
};

struct CommandLine {
    std::string command;
    std::vector<std::string> operands;
    bool help = false;
    bool version = false;
    bool quiet = false;
    // open, view, snapshot
    bool noConvert = false;
    bool reconvert = false;
    bool json = false;
    bool marker = false;
    TORVEN_PCL::CoordinateShift shift;  // --shift: automatic unless told
    // convert
    bool rgb = false;
    bool allScans = false;
    bool registered = false;
    bool keepMissing = false;  // no-return points kept under --registered
    bool dropMissing = false;  // dropped in the scan's own coordinates
    int jobs = 0;              // 0: one per hardware thread
    bool hasOutput = false;
    std::string output;
    SnapshotSettings snapshot;
    // A usage error, "" when none. The first one found is kept.
    std::string problem;
};

// argv[0] is the program's name and is skipped.
CommandLine parseCommandLine(int argc, const char* const* argv);

extern const char kUsage[];

}  // namespace orna::tool

#endif

/*
 * Turns argv into a CommandLine, with every outcome, good or bad, left in the returned structure.
 * parseCommandLine goes over the arguments twice: the first pass splits them into words and
 * options, with kOptions telling which options exist and which take a value; the second lets
 * take() check and store the options. The command is the first word, known only after the first
 * pass, so options may stand before it. The first problem recorded stays, and the checks that
 * weigh options against each other or count the operands run only while there is none.
 */
#include "command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "escaping.h"
#include "tool_files.h"

namespace orna::tool {

// The header's extern declaration gives this const array external linkage. The options, ranges and
// defaults told here are held again in kOptions, take(), shape() and the initialisers of
// SnapshotSettings, so a change to one of them belongs here too.
const char kUsage[] =
    "usage: orna [--quiet] COMMAND ARGUMENTS\n"
    "\n"
    "commands:\n"
    "  open BASE.ply [--json] [--no-convert | --reconvert] [--shift auto|none|X,Y,Z]\n"
    "      open a capture set and print a table of its layers: index, description, kind,\n"
    "      points and bounding box; --json prints every fact of each layer as JSON\n"
    "  convert INPUT... [--rgb] [--all-scans] [--registered] [--keep-missing | --drop-missing]\n"
    "          [-j N] [-o OUT.ply]\n"
    "      convert PTX scans, given as files or as directories (every *.ptx inside), each\n"
    "      into SCAN.ptx.ply beside it, coloured by intensity, or by the scan's own RGB\n"
    "      values with --rgb; --all-scans converts every scan of a multi-scan file, one\n"
    "      after another, --registered applies each scan's transform (world coordinates);\n"
    "      points without a return (0 0 0 in the scan) are dropped with --registered\n"
    "      unless --keep-missing, and kept otherwise unless --drop-missing; -j N converts\n"
    "      N files at once (default: one per hardware thread); -o names the output of a\n"
    "      single input, a .ply file\n"
    "  view BASE.ply [--marker] [--no-convert | --reconvert] [--shift auto|none|X,Y,Z]\n"
    "      open the layer viewer ('z' next layer, 'b' background grey, 'q' closes);\n"
    "      --marker first appends the red marker layer\n"
    "  snapshot BASE.ply OUT.png [--size WxH] [--point-size N] [--layers LIST]\n"
    "           [--view auto|front|top|side|iso] [--background GREY]\n"
    "           [--no-convert | --reconvert] [--shift auto|none|X,Y,Z]\n"
    "      render the layers into one PNG picture, a labelled tile per layer (640x480,\n"
    "      points of 3 pixels, every layer, a view across the thinnest side of the\n"
    "      points (auto), black); LIST is layer indices and ranges, e.g. 0,2-3; GREY is\n"
    "      0 (black) to 1 (white); without a display it starts a private Xvfb\n"
    "\n"
    "options:\n"
    "  --no-convert  open the capture set without converting the PTX scans beside it;\n"
    "                without it, a *.ptx there is converted, coloured by intensity, into\n"
    "                its .ptx.ply when that is missing or older than the scan\n"
    "  --reconvert   convert every *.ptx beside the base file again, rewriting its\n"
    "                .ptx.ply even when it is newer than the scan\n"
    "  --shift S     what the layers' 32-bit floats hold: each coordinate less a shift,\n"
    "                subtracted in double so that survey coordinates far from the\n"
    "                origin keep their millimetres; auto (the default) takes the base\n"
    "                file's first vertex rounded to whole kilometres on each axis where\n"
    "                it lies 8192 m or more from 0, none the coordinates as they are,\n"
    "                X,Y,Z that shift in metres\n"
    "  -q, --quiet   hide the progress lines, the library's messages and the PCL and\n"
    "                VTK warnings; failures and the tool's warnings still show\n"
    "  -h, --help    show this help\n"
    "  --version     show the version\n"
    "\n"
    "A capture set is the base file BASE.ply and the companion layers BASE.<TAG>.ply beside\n"
    "it, in any letter case (BASE.RGB.ply, BASE.thermal.ply, ...). Results go to standard\n"
    "output; the library's messages, the tool's progress and warnings to standard error.\n"
    "\n"
    "exit status: 0 success; 1 a file could not be used (missing, not PLY or PTX, nothing\n"
    "loaded, nothing written, any input of convert failed); 2 usage error; 3 no display\n"
    "for the viewer or the snapshot.\n";

namespace {

// One row per option, read in both passes of parseCommandLine. A new row also needs its branch in
// take(), which compares names again.
struct OptionSpec {
    const char* name;
    char shortName;  // 0: none
    // Decides whether the argument after the option is consumed as its value, so a wrong entry
    // also shifts the command and the operands.
    bool takesValue;
    const char* commands;  // the commands that take it, blank-separated; nullptr: every command
};

// Laid out by hand: a row wider than the first ones makes the formatter put every option on a line of its own.
// clang-format off
const OptionSpec kOptions[] = {
    {"--quiet", 'q', false, nullptr},      {"--help", 'h', false, nullptr},
    {"--version", 0, false, nullptr},      {"--no-convert", 0, false, "open view snapshot"},
    {"--json", 0, false, "open"},          {"--marker", 0, false, "view"},
    {"--rgb", 0, false, "convert"},        {"--all-scans", 0, false, "convert"},
    {"--registered", 0, false, "convert"}, {"--jobs", 'j', true, "convert"},
    {"--output", 'o', true, "convert"},    {"--size", 0, true, "snapshot"},
    {"--point-size", 0, true, "snapshot"}, {"--layers", 0, true, "snapshot"},
    {"--view", 0, true, "snapshot"},       {"--background", 0, true, "snapshot"},
    {"--reconvert", 0, false, "open view snapshot"},
    {"--keep-missing", 0, false, "convert"}, {"--drop-missing", 0, false, "convert"},
    {"--shift", 0, true, "open view snapshot"},
};
// clang-format on

const OptionSpec* findLong(const std::string& name) {
    // Names match whole, so an abbreviation such as "--quie" is unknown. The returned pointer is
    // into the static table and stays valid.
    for (const OptionSpec& o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

const OptionSpec* findShort(char c) {
    for (const OptionSpec& o : kOptions)
        if (o.shortName != 0 && o.shortName == c) return &o;
    return nullptr;
}

// The blanks added around both the list and the command make the search match at word edges:
// "open" is found in " open view snapshot ", while "pen" is not.
bool takenBy(const OptionSpec& option, const std::string& command) {
    if (!option.commands) return true;
    const std::string list = std::string(" ") + option.commands + " ";
    return list.find(" " + command + " ") != std::string::npos;
}

// A whole decimal number in [low, high], nothing before or after it.
bool wholeNumber(const std::string& text, int low, int high, int& value) {
    const char* end = text.data() + text.size();
    // from_chars skips no blanks, takes no leading '+' and reports overflow as an error. A number
    // that parses is stored in value before the range is tested, so after a false return value may
    // hold a number out of range.
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty() && value >= low && value <= high;
}

bool parseSize(const std::string& text, int& width, int& height) {
    // "800x600" splits at index 3 into "800" and "600". A second x stays in the height part and
    // fails there, as in "800x600x2".
    const std::size_t x = text.find_first_of("xX");
    return x != std::string::npos && wholeNumber(text.substr(0, x), 16, 4096, width) &&
           wholeNumber(text.substr(x + 1), 16, 4096, height);
}

// "0,2-3,5": indices and inclusive ranges, each index once.
bool parseLayerList(const std::string& text, std::vector<int>& layers) {
    layers.clear();
    std::size_t from = 0;
    // The test is <= so that a trailing comma is caught: after "0," from equals the size, and one
    // more round meets an empty item, which wholeNumber refuses. An empty text fails the same way.
    while (from <= text.size()) {
        // Without a further comma find gives npos, and min turns that into the end of the text. In
        // "0,2-3" the items are [0, 1) and [2, 5); from then becomes 6 and the loop ends.
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string item = text.substr(from, comma - from);
        // A leading dash leaves an empty first number, so "-1" is refused rather than read as
        // negative.
        const std::size_t dash = item.find('-');
        int first = 0, last = 0;
        if (dash == std::string::npos) {
            if (!wholeNumber(item, 0, 9999, first)) return false;
            last = first;
        } else if (!wholeNumber(item.substr(0, dash), 0, 9999, first) ||
                   !wholeNumber(item.substr(dash + 1), 0, 9999, last) || last < first) {
            return false;
        }
        // Ranges are expanded in the order given, which is the drawing order: "3,0-1" gives 3, 0,
        // 1. A repeated index fails, as in "0-2,1". The bound of 9999 on indices keeps the list to
        // 10000 entries at most.
        for (int layer = first; layer <= last; ++layer) {
            if (std::find(layers.begin(), layers.end(), layer) != layers.end()) return false;
            layers.push_back(layer);
        }
        from = comma + 1;
    }
    return !layers.empty();
}

// "auto", "none" or "X,Y,Z": three finite numbers in metres.
bool parseShift(const std::string& text, TORVEN_PCL::CoordinateShift& shift) {
    if (text == "auto" || text == "none") {
        shift = {text == "auto" ? TORVEN_PCL::ShiftMode::automatic : TORVEN_PCL::ShiftMode::none};
        return true;
    }
    // The numbers are gathered here first, so shift is left as it was when the text turns out to
    // be bad.
    double axes[3];
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (int a = 0; a < 3; ++a) {
        // The second and third numbers must follow a comma. The end is tested before the character
        // is read, and the increment steps past the comma: for "5,6,7" the numbers are read at
        // offsets 0, 2 and 4.
        if (a > 0 && (at == end || *at++ != ',')) return false;
        const auto [stop, error] = std::from_chars(at, end, axes[a]);
        // from_chars also reads "inf" and "nan" as doubles, hence the test for a finite value.
        if (error != std::errc() || stop == at || !std::isfinite(axes[a])) return false;
        at = stop;
    }
    // Refuses anything after the third number, a fourth one included.
    if (at != end) return false;
    shift = {TORVEN_PCL::ShiftMode::given, axes[0], axes[1], axes[2]};
    return true;
}

// No separate test for NaN is needed: it fails both comparisons, and infinity fails the upper one.
bool parseGrey(const std::string& text, double& grey) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, grey);
    return error == std::errc() && at == end && !text.empty() && grey >= 0.0 && grey <= 1.0;
}

// Records a command option's value; "" when it is good, else the usage error.
std::string take(CommandLine& c, const OptionSpec& option, const std::string& value) {
    // An option given twice is taken twice and the last value stands: "-j 2 -j 4" leaves 4. Flags
    // ignore value, which parseCommandLine leaves empty for them.
    const std::string name = option.name;
    // Escaped as well as quoted, so a value with a newline or a control character in it still
    // makes a one-line message.
    const std::string shown = inQuotes(value);
    if (name == "--quiet") c.quiet = true;
    else if (name == "--help") c.help = true;
    else if (name == "--version") c.version = true;
    else if (name == "--no-convert") c.noConvert = true;
    else if (name == "--reconvert") c.reconvert = true;
    else if (name == "--keep-missing") c.keepMissing = true;
    else if (name == "--drop-missing") c.dropMissing = true;
    else if (name == "--json") c.json = true;
    else if (name == "--marker") c.marker = true;
    else if (name == "--rgb") c.rgb = true;
    else if (name == "--all-scans") c.allScans = true;
    else if (name == "--registered") c.registered = true;
    else if (name == "--jobs") {
        // 0 is refused because jobs uses it for "not given", which means one per hardware thread.
        if (!wholeNumber(value, 1, 4096, c.jobs)) return "-j takes a number of files converted at once, not " + shown;
    } else if (name == "--output") {
        if (value.empty()) return "-o takes the path of the output file";
        // What is written is PLY text, whatever the name says: a .las would be no LAS file.
        if (!endsWithNoCase(value, ".ply")) return "the output is written as PLY text: " + shown + " must end in .ply";
        // Kept apart from the path so that parseCommandLine can hold -o to a single input once the
        // operands are counted.
        c.hasOutput = true;
        c.output = value;
    } else if (name == "--size") {
        if (!parseSize(value, c.snapshot.tileWidth, c.snapshot.tileHeight))
            return "--size takes the tile's WIDTHxHEIGHT in pixels, each 16 to 4096, e.g. 800x600, not " + shown;
    } else if (name == "--point-size") {
        if (!wholeNumber(value, 1, 64, c.snapshot.pointSize))
            return "--point-size takes a point's size in pixels, 1 to 64, not " + shown;
    } else if (name == "--layers") {
        if (!parseLayerList(value, c.snapshot.layers))
            return "--layers takes layer indices and ranges, each layer once, e.g. 0,2-3, not " + shown;
    } else if (name == "--view") {
        static const std::pair<const char*, ViewDirection> kViews[] = {{"auto", ViewDirection::automatic},
                                                                       {"front", ViewDirection::front},
                                                                       {"top", ViewDirection::top},
                                                                       {"side", ViewDirection::side},
                                                                       {"iso", ViewDirection::iso}};
        for (const auto& [word, view] : kViews)
            if (value == word) {
                c.snapshot.view = view;
                // Returns from inside the loop, so reaching the line after it means that no word
                // matched.
                return "";
            }
        return "--view takes auto, front, top, side or iso, not " + shown;
    } else if (name == "--shift") {
        if (!parseShift(value, c.shift))
            return "--shift takes auto, none or X,Y,Z (three numbers in metres, e.g. 500000,7652000,0), not " + shown;
    } else if (name == "--background") {
        if (!parseGrey(value, c.snapshot.background))
            return "--background takes a grey level from 0 (black) to 1 (white), not " + shown;
    }
    return "";
}

// The last return serves snapshot without testing for it, so this may be called only once the
// command is known to be one of the four.
const char* shape(const std::string& command) {
    if (command == "open")
        return "usage: orna open BASE.ply [--json] [--no-convert | --reconvert] [--shift auto|none|X,Y,Z]";
    if (command == "convert")
        return "usage: orna convert INPUT... [--rgb] [--all-scans] [--registered] [--keep-missing | "
               "--drop-missing] [-j N] [-o OUT.ply]";
    if (command == "view")
        return "usage: orna view BASE.ply [--marker] [--no-convert | --reconvert] [--shift auto|none|X,Y,Z]";
    return "usage: orna snapshot BASE.ply OUT.png [--size WxH] [--point-size N] [--layers LIST] [--view VIEW] "
           "[--background GREY] [--no-convert | --reconvert] [--shift auto|none|X,Y,Z]";
}

}  // namespace

// For "orna -j4 convert a.ptx" the first pass holds back -j with the value "4" and collects the
// words "convert" and "a.ptx"; the second finds that convert takes --jobs and stores 4 in jobs.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine c;
    // An option held back until the command is known. A null option marks a spelling that kOptions
    // does not have.
    struct Given {
        const OptionSpec* option;
        std::string spelling;
        std::string value;
    };
    std::vector<Given> given;
    std::vector<std::string> words;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and an empty argument count as words. After "--" everything does, so a file
        // name may begin with a dash, and a second "--" is itself a word.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        const OptionSpec* option = nullptr;
        std::string spelling = arg, value;
        bool valueAttached = false;
        if (arg[1] == '-') {
            // Without '=' the position is npos and substr returns the whole argument. "--size="
            // attaches an empty value, which take() refuses, instead of consuming the next
            // argument.
            const std::size_t equals = arg.find('=');
            spelling = arg.substr(0, equals);
            option = findLong(spelling);
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                valueAttached = true;
            }
        } else {
            // Only one letter is the option and the rest is its value: "-j4" gives "4". Short
            // flags therefore do not combine: "-qh" is -q with a value, which is a usage error.
            spelling = arg.substr(0, 2);
            option = findShort(arg[1]);
            if (arg.size() > 2) {
                value = arg.substr(2);
                valueAttached = true;
            }
        }
        // Not reported yet, because the message names the command, which may still be to come.
        // Nothing is consumed after an unknown option, so the next argument is read in its own
        // right.
        if (!option) {
            given.push_back({nullptr, arg, ""});
            continue;
        }
        // The next argument is taken even when it begins with a dash, which is what lets "--shift
        // -500,0,0" work.
        if (option->takesValue && !valueAttached) {
            if (i + 1 >= argc) {
                if (c.problem.empty()) c.problem = "option " + inQuotes(spelling) + " needs a value";
                continue;
            }
            value = argv[++i];
        } else if (!option->takesValue && valueAttached) {
            if (c.problem.empty()) c.problem = "option " + inQuotes(spelling) + " takes no value";
            continue;
        }
        given.push_back({option, spelling, value});
    }

    if (!words.empty()) {
        c.command = words.front();
        c.operands.assign(words.begin() + 1, words.end());
    }
    // Every option goes through this loop even after a problem, so --quiet or --help is recorded
    // wherever it stands. Problems of the first pass come before those found here, whatever their
    // order on the line.
    for (const Given& g : given) {
        std::string problem;
        // Without a command there is nothing to check an option against, so any known one is
        // accepted. With an unknown command, an option tied to certain commands is reported before
        // the command itself is.
        if (!g.option || (!c.command.empty() && !takenBy(*g.option, c.command)))
            problem =
                "unknown option " + inQuotes(g.spelling) + (c.command.empty() ? "" : " for " + inQuotes(c.command));
        else problem = take(c, *g.option, g.value);
        if (c.problem.empty()) c.problem = problem;
    }
    // Help and version skip the checks below, so "orna open --help" needs no base file. An empty
    // command is returned with no problem set, for the caller to handle.
    if (c.help || c.version || !c.problem.empty() || c.command.empty()) return c;
    if (c.noConvert && c.reconvert) c.problem = "--no-convert and --reconvert ask for opposite things: give one";
    else if (c.keepMissing && c.dropMissing)
        c.problem = "--keep-missing and --drop-missing ask for opposite things: give one";
    if (!c.problem.empty()) return c;

    if (c.command != "open" && c.command != "convert" && c.command != "view" && c.command != "snapshot") {
        c.problem = "unknown command " + inQuotes(c.command);
        return c;
    }
    const std::size_t wanted = c.command == "snapshot" ? 2 : 1;
    // convert takes one or more inputs, the other commands an exact count. takenBy() has limited
    // -o to convert, so the operands counted for it are inputs.
    if (c.command == "convert" ? c.operands.empty() : c.operands.size() != wanted) c.problem = shape(c.command);
    else if (c.hasOutput && c.operands.size() != 1) c.problem = "-o names the output of a single input";
    return c;
}

}  // namespace orna::tool

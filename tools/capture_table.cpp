/*
 * Opens a capture set through the library, copies what the library knows of each layer into plain
 * summaries, and prints them as a table with warnings. openCaptureSet does the opening and, if
 * asked, calls summariseLayers, which fills the layers and then derives the warnings from them.
 * The two print functions only read the finished set, so they show nothing of the layers before it
 * has been summarised. A failure that leaves the set without use goes into its problem text, while
 * lesser troubles become warnings.
 */
#include "capture_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "escaping.h"
#include "library_output.h"
#include "loading/float_precision.h"
#include "tool_output.h"

namespace orna::tool {
namespace {

using Wrapper = TORVEN_PCL::PointCloudWrapper;

// The one line that names each file an opening rewrites.
void announceConversion(const char* scan, const char* output, void* context) {
    // The context is the policy that openCaptureSet was given; it tells which reason for the
    // rewriting to print.
    const auto policy = *static_cast<const TORVEN_PCL::ConversionPolicy*>(context);
    struct stat info {};
    // lstat does not follow links, so a symbolic link at the output path counts as existing even
    // if its target is gone.
    const bool exists = ::lstat(output, &info) == 0;
    const char* why = policy == TORVEN_PCL::ConversionPolicy::always
                          ? ", which is rewritten (--no-convert keeps it)"
                          : ", which is older than the scan and is rewritten (--no-convert keeps it)";
    progress("converting %s into %s%s", inQuotes(scan).c_str(), inQuotes(output).c_str(), exists ? why : "");
}

// The text is appended to the opening message; the default policy adds nothing.
const char* openingManner(TORVEN_PCL::ConversionPolicy policy) {
    switch (policy) {
        case TORVEN_PCL::ConversionPolicy::never: return ", without converting its PTX scans";
        case TORVEN_PCL::ConversionPolicy::always: return ", converting every PTX scan again";
        case TORVEN_PCL::ConversionPolicy::whenNeeded: break;
    }
    return "";
}

std::string layerName(const LayerSummary& l, std::size_t i) {
    return "layer " + std::to_string(i) + " (" + (l.marker ? std::string("marker") : printable(l.description)) + ")";
}

std::string indexList(const std::vector<std::size_t>& indices) {
    std::string text;
    for (std::size_t k = 0; k < indices.size(); ++k) text += (k ? ", " : "") + std::to_string(indices[k]);
    return text;
}

// An exact comparison with zero is meant: any nonzero component, however small, changes the stored
// coordinates.
bool shifted(const double shift[3]) { return shift[0] != 0.0 || shift[1] != 0.0 || shift[2] != 0.0; }

std::string shiftText(const double shift[3]) {
    char text[160];
    std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", shift[0], shift[1], shift[2]);
    return text;
}

// A float step as a surveyor reads it: "0.977 mm", "62.5 mm", "2 m".
std::string stepText(double step) {
    // Steps below 1 are turned into millimetres with three significant digits, so 0.125 gives "125
    // mm"; larger ones are printed as whole metres.
    char text[64];
    if (step < 1.0) std::snprintf(text, sizeof text, "%.3g mm", step * 1000.0);
    else std::snprintf(text, sizeof text, "%.0f m", step);
    return text;
}

// Builds the warnings from the summaries alone, without asking the library again. The opening
// problem comes first, then each layer's own troubles, then differing point counts, and last one
// joint warning on coordinate precision.
std::vector<std::string> warningsOf(const CaptureSet& set) {
    std::vector<std::string> warnings;
    if (!set.openingProblem.empty()) warnings.push_back(printable(set.openingProblem));
    const std::vector<LayerSummary>& layers = set.layers;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const LayerSummary& l = layers[i];
        // A marker layer is spared the checks on its file and intensity, but still takes part in
        // the comparisons further down.
        if (l.marker) continue;
        if (!l.error.empty()) warnings.push_back(layerName(l, i) + ": " + inQuotes(l.file) + ": " + printable(l.error));
        // A layer whose file could not be read for that reason holds nothing: it is not cut off.
        if (l.declaredPoints > l.pointsRead && (l.error.empty() || l.pointsRead > 0))
            warnings.push_back(layerName(l, i) + ": " + inQuotes(l.file) + " declares " +
                               std::to_string(l.declaredPoints) + " vertices but holds " +
                               std::to_string(l.pointsRead) + "; it is cut off, or still being written");
        // Skipped when the layer has an error, because a file that could not be read properly says
        // nothing reliable about its properties.
        if (l.kind == TORVEN_PCL::LayerKind::reflectance && l.intensityProperty == -1 && l.error.empty())
            warnings.push_back(layerName(l, i) + ": " + inQuotes(l.file) +
                               " has no intensity property, so the layer shows no reflectance");
    }
    // Starts at 1 because layer 0 is the base that the others are measured against; with no layers
    // or one the loop does not run.
    for (std::size_t i = 1; i < layers.size(); ++i)
        if (layers[i].points != layers[0].points)
            warnings.push_back(layerName(layers[i], i) + " has " + std::to_string(layers[i].points) +
                               (layers[i].points == 1 ? " point" : " points") + ", the base layer " +
                               std::to_string(layers[0].points) + ": they cannot hold the same points");
    // What the layers' floats hold, after any shift: the step there is what is lost.
    std::vector<std::size_t> coarse;
    float largest = 0.0f;
    bool anyShifted = false;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (!layers[i].hasBox) continue;
        float magnitude = 0.0f;
        // The largest absolute value over both corners of the box: low (-5, 2, 0) and high (3, 4,
        // 1) give 5. The sign is irrelevant, since the spacing of floats depends on magnitude.
        for (int a = 0; a < 3; ++a)
            magnitude = std::max({magnitude, std::fabs(layers[i].low[a]), std::fabs(layers[i].high[a])});
        if (static_cast<double>(magnitude) < ornapcl::kCoarseMagnitude) continue;
        coarse.push_back(i);
        largest = std::max(largest, magnitude);
        // One shifted layer among the coarse ones is enough to change the wording: the text then
        // says "even after the shift" and no longer suggests --shift.
        anyShifted = anyShifted || shifted(layers[i].shift);
    }
    if (!coarse.empty()) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(largest));
        const bool one = coarse.size() == 1;
        warnings.push_back(std::string(one ? "layer " : "layers ") + indexList(coarse) + (one ? " holds" : " hold") +
                           " coordinates of magnitude up to " + text + (anyShifted ? " even after the shift" : "") +
                           ", where " + (one ? "its" : "their") + " 32-bit floats step by " +
                           stepText(ornapcl::floatStepAt(static_cast<double>(largest))) +
                           (anyShifted ? "" : " (--shift stores them less a point near them)"));
    }
    return warnings;
}

}  // namespace

TORVEN_PCL::ConversionPolicy conversionAskedFor(bool noConvert, bool reconvert) {
    // noConvert wins if both flags are set, so no PTX scan is converted then.
    if (noConvert) return TORVEN_PCL::ConversionPolicy::never;
    return reconvert ? TORVEN_PCL::ConversionPolicy::always : TORVEN_PCL::ConversionPolicy::whenNeeded;
}

// The caller has to look at the problem text first: it is set when no layer was loaded or, after
// summarising, when the base layer is empty. The cloud is kept in both cases.
CaptureSet openCaptureSet(const std::string& path, TORVEN_PCL::ConversionPolicy conversion,
                          const TORVEN_PCL::CoordinateShift& shift, bool summarise) {
    CaptureSet set;
    set.path = path;
    progress("opening the capture set of %s%s", inQuotes(path).c_str(), openingManner(conversion));
    TORVEN_PCL::OpenOptions options;
    options.conversion = conversion;
    options.converting = announceConversion;
    // Points at this function's own parameter, which outlives the call to open that uses it.
    options.context = &conversion;
    options.shift = shift;
    TORVEN_PCL::OpenReport report;
    {
        // Optional, so that the message display exists only when output is wanted; the block ends
        // it right after the opening.
        std::optional<LibraryMessages> shown;
        if (quiet()) options.silent = true;
        else shown.emplace(LibraryMessages::Mode::shown, options);
        set.cloud = std::make_unique<Wrapper>(Wrapper::open(path.c_str(), options, report));
    }
    const std::string cause = report.error;
    // Returning here also guards what follows, which asks for layer 0 without a further check.
    if (set.cloud->layerCount() == 0) {
        set.problem =
            "the library loaded no layer from " + inQuotes(path) + (cause.empty() ? "" : ": " + printable(cause));
        return set;
    }
    // The layers keep their own reasons, warned of with them.
    if (report.problem == TORVEN_PCL::OpenProblem::directoryUnlisted) set.openingProblem = report.error;
    double applied[3];
    set.cloud->layerShift(0, applied);
    if (shifted(applied)) progress("the layers hold each coordinate less the shift %s", shiftText(applied).c_str());
    // Without a summary the layers and warnings stay empty, so an opening problem is then found
    // only in its own field.
    if (!summarise) return set;
    summariseLayers(set);
    if (set.layers[0].points == 0) {
        const std::string& why = set.layers[0].error;
        set.problem =
            "the base layer of " + inQuotes(path) + " holds no point" + (why.empty() ? "" : ": " + printable(why));
    }
    return set;
}

// Can be called again on the same set: the layers are cleared and the warnings replaced, not added
// to.
void summariseLayers(CaptureSet& set) {
    const Wrapper& cloud = *set.cloud;
    using TORVEN_PCL::LayerKind;
    static const LayerKind kAsked[4] = {LayerKind::rgb, LayerKind::thermal, LayerKind::reflectance, LayerKind::other};
    int answers[4];
    // Asks once per kind which layer the library picks for it. Several layers may be of one kind,
    // yet only the one picked is listed as answering to it.
    for (int k = 0; k < 4; ++k) answers[k] = cloud.layerOfKind(kAsked[k]);

    set.layers.clear();
    const int count = cloud.layerCount();
    for (int layer = 0; layer < count; ++layer) {
        LayerSummary s;
        const char* description = cloud.layerDescription(layer);
        const char* file = cloud.layerFile(layer);
        s.kind = cloud.layerKind(layer);
        s.marker = s.kind == TORVEN_PCL::LayerKind::marker;
        // The library may return a null pointer for these texts, and a std::string must not be
        // built from null, so null becomes an empty string.
        s.description = description ? description : "";
        s.file = file ? file : "";
        for (int k = 0; k < 4; ++k)
            if (answers[k] == layer)
                s.answers += (s.answers.empty() ? "" : ",") + std::string(Wrapper::kindName(kAsked[k]));
        if (s.answers.empty()) s.answers = "-";
        s.points = cloud.layerPoints(layer);
        s.pointsRead = cloud.layerPointsRead(layer);
        s.declaredPoints = cloud.layerDeclaredPoints(layer);
        s.format = cloud.layerFormat(layer);
        s.properties = cloud.layerProperties(layer);
        s.intensityProperty = cloud.layerIntensityProperty(layer);
        const char* error = cloud.layerError(layer);
        s.error = error ? error : "";
        cloud.layerShift(layer, s.shift);
        s.hasBox = cloud.layerBox(layer, s.low, s.high);
        set.layers.push_back(std::move(s));
    }
    // Comes last, since some warnings compare layers with one another and need the complete list.
    set.warnings = warningsOf(set);
}

void printLayerTable(std::FILE* out, const CaptureSet& set) {
    std::vector<std::string> descriptions;
    // The starting widths are the lengths of the headings "description" and "kind"; longer entries
    // widen the columns. All texts are gathered first, because the heading is printed before the
    // rows.
    std::size_t descriptionWidth = 11, kindWidth = 4;
    for (const LayerSummary& l : set.layers) {
        descriptions.push_back(l.marker ? "(marker)" : printable(l.description));
        descriptionWidth = std::max(descriptionWidth, descriptions.back().size());
        kindWidth = std::max(kindWidth, l.answers.size());
    }
    const int dw = static_cast<int>(descriptionWidth), kw = static_cast<int>(kindWidth);
    const std::size_t n = set.layers.size();
    std::fprintf(out, "capture set %s: %zu %s\n", printable(set.path).c_str(), n, n == 1 ? "layer" : "layers");
    std::fprintf(out, "%5s  %-*s  %-*s  %8s  %s\n", "layer", dw, "description", kw, "kind", "points",
                 "bounding box (min .. max)");
    for (std::size_t i = 0; i < n; ++i) {
        const LayerSummary& l = set.layers[i];
        std::fprintf(out, "%5zu  %-*s  %-*s  %8lld  ", i, dw, descriptions[i].c_str(), kw, l.answers.c_str(),
                     static_cast<long long>(l.points));
        if (!l.hasBox) std::fprintf(out, "-\n");
        else
            std::fprintf(out, "(%.3f, %.3f, %.3f) .. (%.3f, %.3f, %.3f)\n", static_cast<double>(l.low[0]),
                         static_cast<double>(l.low[1]), static_cast<double>(l.low[2]), static_cast<double>(l.high[0]),
                         static_cast<double>(l.high[1]), static_cast<double>(l.high[2]));
    }
    // Only the base layer's shift is printed, as one line for the whole table.
    if (n > 0 && shifted(set.layers[0].shift))
        std::fprintf(out, "the layers hold each coordinate less the shift %s\n",
                     shiftText(set.layers[0].shift).c_str());
    // Pushes the table out of the buffer, so that it is not overtaken by messages written to
    // another stream afterwards.
    std::fflush(out);
}

void printWarnings(const CaptureSet& set) {
    // The text goes in as an argument, not as the format, so a percent sign in a file name is
    // printed as it stands.
    for (const std::string& w : set.warnings) warning("%s", w.c_str());
}

}  // namespace orna::tool

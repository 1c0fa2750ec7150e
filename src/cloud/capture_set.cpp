#include "cloud/capture_set.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloud/layer_descriptions.h"
#include "conversion/conversion_policy.h"
#include "conversion/ptx_conversion.h"
#include "loading/capture_names.h"
#include "loading/coordinate_shift.h"
#include "loading/layer_facts.h"
#include "platform/directory_listing.h"
#include "platform/file_times.h"
#include "platform/input_file.h"
#include "platform/messages.h"
#include "platform/parallel_steps.h"
#include "platform/work_pool.h"
#include "text/messages_es.h"

namespace ornapcl {
namespace {

// `name` inside `directory`, as the listing pattern "<directory>/*.*" reaches it.
std::string inDirectory(const std::string& directory, const std::string& name) {
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    return path.append(directory).append(1, '/').append(name);
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Only the first problem of an opening is told; the layers keep their own.
void note(CaptureSetRead& set, TORVEN_PCL::OpenProblem problem, std::string error) {
    if (set.problem != TORVEN_PCL::OpenProblem::none) return;
    set.problem = problem;
    set.error = std::move(error);
}

}  // namespace

CaptureSetRead readCaptureSet(const char* path, const TORVEN_PCL::OpenOptions& options, std::size_t chunkBytes) {
    using TORVEN_PCL::OpenProblem;
    // Where the options send this opening's messages while it runs, if not where the thread's go.
    std::optional<ThreadSinkScope> messages;
    if (options.silent) messages.emplace(nullptr, nullptr);
    else if (options.messages) messages.emplace(options.messages, options.messagesContext);
    CaptureSetRead set;
    // Held open, unread, for the whole load, as the base file's first reader.
    const ornapcl::platform::InputFile testStream(path, ornapcl::platform::InputFile::Holding::throughout);
    if (!testStream.isOpen()) {
        say(msg::kFileMissing, path);
        note(set, OpenProblem::baseUnreadable,
             quoted(path) + " cannot be opened: " + platform::unreadableReason(path, testStream.error()));
        return set;
    }
    set.opened = true;

    const std::string callerPath(path);
    const ornapcl::BasePath base = ornapcl::analyseBasePath(callerPath);
    if (base.error == ornapcl::BasePathError::notPly) {
        say(msg::kFileNotPly, base.working.c_str());
        note(set, OpenProblem::notPly,
             quoted(callerPath) + " cannot be a capture set's base file: its name holds no \".ply\"");
        return set;
    }
    if (base.error == ornapcl::BasePathError::noDirectory) {
        say(msg::kFileWithoutPath, base.working.c_str());
        const std::string inWorking = "./" + callerPath;
        note(set, OpenProblem::noDirectory,
             quoted(callerPath) + " cannot be a capture set's base file: no directory comes before its \".ply\" (" +
                 inWorking + " names the working directory)");
        return set;
    }

    // Every text shown and every name rule uses the upper-cased path; the file
    // system is reached through the caller's own spelling, which upper-casing
    // maps position by position.
    struct LayerFile {
        std::string shown;  // the path as messages and tag rules see it
        std::string real;   // the path that reaches the file
        std::string description;
    };
    std::vector<LayerFile> layers{{base.working, callerPath, "XYZ"}};
    say(msg::kLoadingFile, base.working.c_str());
    say(msg::kSearchWord, base.searchWord.c_str());

    const std::string shownDirectory = base.working.substr(0, base.directoryLength);
    const std::string realDirectory = callerPath.substr(0, base.directoryLength);
    say(msg::kSearchPath, (shownDirectory + "/*.*").c_str());

    std::vector<std::string> listing;
    // A base file right under the root has an empty directory part: the pattern "/*.*" lists the root.
    const std::string listed = realDirectory.empty() ? "/" : realDirectory;
    int listingError = 0;
    if (ornapcl::platform::listFiles(listed, listing, &listingError)) {
        ornapcl::sortListing(listing);
        for (const std::string& name : listing) say(msg::kListedFile, name.c_str());
    } else {
        say(msg::kListingFailed);
        note(set, OpenProblem::directoryUnlisted,
             "the directory " + quoted(listed) + " cannot be listed: " + std::strerror(listingError) +
                 "; the base file was read alone");
    }
    say(msg::kFilesFound, static_cast<int>(listing.size()));

    // The names are judged first; the conversions then run at once, and their
    // messages are printed where the listing reaches each scan.
    // A scan the policy leaves is still named in the listing, with its output kept.
    const TORVEN_PCL::ConversionPolicy policy = effectivePolicy(options);
    std::vector<ornapcl::NameVerdict> verdicts;
    verdicts.reserve(listing.size());
    std::vector<std::size_t> scans;      // listing entries that are PTX scans, while the policy converts any
    std::vector<std::size_t> converted;  // those converted, as indices into scans
    for (const std::string& name : listing) {
        verdicts.push_back(ornapcl::judgeName(name, base.searchWord));
        // A converter's own output is read as a layer, never converted again.
        if (policy == TORVEN_PCL::ConversionPolicy::never || !verdicts.back().ptx || verdicts.back().converted)
            continue;
        const std::string scan = inDirectory(realDirectory, name);
        if (conversionNeeded(policy, platform::modificationTime(scan.c_str()),
                             platform::modificationTime((scan + ".ply").c_str())))
            converted.push_back(scans.size());
        scans.push_back(verdicts.size() - 1);
    }
    if (options.converting)
        for (const std::size_t c : converted) {
            const std::string scan = inDirectory(realDirectory, listing[scans[c]]);
            options.converting(scan.c_str(), (scan + ".ply").c_str(), options.context);
        }
    // One pool for the whole opening: the conversions, the layers, and the
    // chunks each layer is read in share its threads. One thread is the
    // sequential opening.
    const unsigned threads = stepThreads(SIZE_MAX, options.threads);
    std::optional<WorkPool> pool;
    if (threads > 1) pool.emplace(threads);
    // The conversions run at once share the threads out, each scan's on threads of its own.
    const unsigned convertThreads = stepThreads(converted.size(), options.threads);
    ornapcl::PtxThreads scanThreads;
    scanThreads.threads = static_cast<int>(std::max(1u, threads / convertThreads));
    const auto convert = [&](std::size_t c) {
        const std::string& name = listing[scans[converted[c]]];
        ornapcl::convertPtx(inDirectory(realDirectory, name).c_str(), inDirectory(shownDirectory, name), true,
                            scanThreads);
    };
    std::vector<StepOutcome> conversions;
    if (pool && converted.size() > 1) conversions = runSteps(*pool, converted.size(), convert);

    std::size_t s = 0, c = 0;
    for (std::size_t k = 0; k < listing.size(); ++k) {
        const std::string& name = listing[k];
        const ornapcl::NameVerdict& verdict = verdicts[k];
        say(msg::kFileNumbered, static_cast<int>(k + 1), name.c_str());
        if (verdict.ply) {
            say(msg::kPlyFile);
            if (verdict.companion) {
                layers.push_back({inDirectory(shownDirectory, name), inDirectory(realDirectory, name), verdict.tag});
                say(msg::kCompanionTag, verdict.tag.c_str());
            }
        }
        if (s < scans.size() && scans[s] == k) {
            say(msg::kPtxFile);
            if (c == converted.size() || converted[c] != s) {
                say(msg::kOutputKept, (inDirectory(shownDirectory, name) + ".ply").c_str());
            } else if (conversions.empty()) {
                convert(c++);
            } else {
                replay(conversions[c].messages);
                if (conversions[c].error) std::rethrow_exception(conversions[c].error);
                ++c;
            }
            ++s;
        }
    }
    conversions.clear();
    say(msg::kListingEnd);

    // One shift for every layer, decided before any is read; the automatic one
    // from the first vertex of the first layer file that holds one (the base's, normally).
    double first[3];
    bool found = false;
    if (options.shift.mode == TORVEN_PCL::ShiftMode::automatic)
        for (std::size_t i = 0; i < layers.size() && !found; ++i)
            found = readFirstVertex(layers[i].real.c_str(), first);
    const Shift shift = decideShift(options.shift, found ? first : nullptr);

    // The layers are read at once and joined in order, each with the messages
    // it would have printed in a sequential read.
    const bool multiLayer = layers.size() >= 2;
    DataReading reading;
    reading.pool = pool ? &*pool : nullptr;
    if (chunkBytes > 0) reading.chunkBytes = chunkBytes;
    std::vector<PlyLayerRead> reads(pool ? layers.size() : 0);
    std::vector<StepOutcome> outcomes;
    if (pool)
        outcomes = runSteps(*pool, layers.size(), [&](std::size_t i) {
            reads[i] = readPlyLayer(layers[i].real.c_str(), layers[i].shown, multiLayer, shift, reading);
        });
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const LayerFile& layer = layers[i];
        say(msg::kLayerFile, static_cast<int>(i + 1), layer.shown.c_str(), layer.description.c_str());
        set.descriptions.push_back(announceDescription(layer.description.c_str()));
        if (outcomes.empty()) {
            set.layers.push_back(readPlyLayer(layer.real.c_str(), layer.shown, multiLayer, shift));
            continue;
        }
        replay(outcomes[i].messages);
        if (outcomes[i].error) std::rethrow_exception(outcomes[i].error);
        set.layers.push_back(std::move(reads[i]));
    }
    for (std::size_t i = 0; i < set.layers.size() && set.failedLayer < 0; ++i) {
        const LayerFacts* facts = factsOf(set.layers[i].cloud);
        if (!facts || facts->error.empty()) continue;
        set.failedLayer = static_cast<int>(i);
        note(set, OpenProblem::layerUnreadable, quoted(layers[i].real) + ": " + facts->error);
    }
    return set;
}

}  // namespace ornapcl

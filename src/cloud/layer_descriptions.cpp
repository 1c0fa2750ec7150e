#include "cloud/layer_descriptions.h"

#include "loading/layer_tags.h"
#include "platform/messages.h"
#include "text/messages_es.h"

namespace ornapcl {
namespace {

bool holds(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

std::string announceDescription(const char* text) {
    std::string copy(text);
    for (std::size_t i = 0; i < copy.size(); ++i) say(msg::kDescriptionCharacter, text, static_cast<int>(i), copy[i]);
    return copy;
}

int KindQueries::firstHolding(const char* word, bool verbose) const {
    for (std::uint32_t i = 0; i < described_ && i < descriptions_.size(); ++i) {
        if (verbose) {
            say(msg::kDescriptionExamined, descriptions_[i].c_str());
            say(msg::kDescriptionAgain, descriptions_[i].c_str());
        }
        if (holds(descriptions_[i], word)) return static_cast<int>(i);
    }
    return -1;
}

int KindQueries::reflectance() const {
    say(msg::kReflectanceCounts, static_cast<int>(described_), static_cast<int>(descriptions_.size()));
    return firstHolding(kTagReflectance, true);
}

int KindQueries::ofKind(TORVEN_PCL::LayerKind kind) const {
    using TORVEN_PCL::LayerKind;
    switch (kind) {
        case LayerKind::rgb: return firstHolding(kTagRgb, false);
        case LayerKind::thermal: return firstHolding(kTagThermal, false);
        case LayerKind::reflectance: return firstHolding(kTagReflectance, false);
        case LayerKind::other: return firstHolding(kTagOther, false);
        case LayerKind::none:
        case LayerKind::geometry:
        case LayerKind::custom:
        case LayerKind::marker: break;
    }
    return -1;
}

TORVEN_PCL::LayerKind kindOfDescription(const char* text) {
    using TORVEN_PCL::LayerKind;
    if (!text) return LayerKind::marker;
    const std::string description(text);
    // The same words, in the same exact substring sense, as the kind queries.
    if (holds(description, kTagRgb)) return LayerKind::rgb;
    if (holds(description, kTagThermal)) return LayerKind::thermal;
    if (holds(description, kTagReflectance)) return LayerKind::reflectance;
    if (holds(description, kTagOther)) return LayerKind::other;
    if (description == "XYZ") return LayerKind::geometry;
    return LayerKind::custom;
}

}  // namespace ornapcl

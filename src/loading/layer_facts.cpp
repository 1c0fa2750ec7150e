#include "loading/layer_facts.h"

#include <memory>
#include <utility>

namespace ornapcl {
namespace {

struct FactsDeleter {
    LayerFacts facts;
    void operator()(Cloud* cloud) const { delete cloud; }
};

}  // namespace

Cloud::Ptr withFacts(std::unique_ptr<Cloud> cloud, LayerFacts facts) {
    // If the control block cannot be allocated, shared_ptr deletes the cloud itself.
    return Cloud::Ptr(cloud.release(), FactsDeleter{std::move(facts)});
}

const LayerFacts* factsOf(const Cloud::ConstPtr& cloud) {
    const auto* deleter = std::get_deleter<FactsDeleter>(cloud);
    return deleter ? &deleter->facts : nullptr;
}

}  // namespace ornapcl

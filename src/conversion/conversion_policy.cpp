#include "conversion/conversion_policy.h"

namespace ornapcl {

using TORVEN_PCL::ConversionPolicy;

ConversionPolicy effectivePolicy(const TORVEN_PCL::OpenOptions& options) {
    return options.convertPtx ? options.conversion : ConversionPolicy::never;
}

bool conversionNeeded(ConversionPolicy policy, const std::optional<platform::FileTime>& scan,
                      const std::optional<platform::FileTime>& output) {
    switch (policy) {
        case ConversionPolicy::always: return true;
        case ConversionPolicy::whenNeeded: return !scan || !output || *output < *scan;
        case ConversionPolicy::never: return false;
    }
    return false;  // a value outside the enumeration, from a host's cast: convert nothing
}

}  // namespace ornapcl

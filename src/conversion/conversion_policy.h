// Which PTX scans an opening converts: the rule of OpenOptions::conversion,
// on the times of a scan and of its output, apart from the file system.
#ifndef ORNAPCL_CONVERSION_POLICY_H
#define ORNAPCL_CONVERSION_POLICY_H

#include <optional>

#include "ORNA_TOOL_PCL.h"
#include "platform/file_times.h"

namespace ornapcl {

// The policy an opening follows: never when the options turn conversion off.
TORVEN_PCL::ConversionPolicy effectivePolicy(const TORVEN_PCL::OpenOptions& options);

// Whether a scan is converted. whenNeeded: when its output is missing or older
// than the scan. Equal times keep the output: a file system that stamps in
// coarse ticks (or an archive that kept whole seconds) gives a scan and the
// output made from it the same time, and rewriting that output is the loss
// this rule exists to prevent. A scan whose time cannot be read is converted,
// and the conversion says why it fails.
bool conversionNeeded(TORVEN_PCL::ConversionPolicy policy, const std::optional<platform::FileTime>& scan,
                      const std::optional<platform::FileTime>& output);

}  // namespace ornapcl

#endif

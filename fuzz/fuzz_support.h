// Shared by the fuzz targets: a private scratch directory and quiet output.
#ifndef ORNA_FUZZ_SUPPORT_H
#define ORNA_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace orna::fuzz {

// A directory of this process, made once and emptied by each call.
const std::string& scratchDirectory();
void emptyScratch();

// Writes the bytes to `name` in the scratch directory; returns the full path.
std::string writeScratch(const std::string& name, const std::uint8_t* data, std::size_t size);

// Sends the library's progress messages to /dev/null (once per process).
void silenceStdout();

// Stops the process with a message: a broken invariant is a finding.
[[noreturn]] void fail(const char* what);

}  // namespace orna::fuzz

#endif

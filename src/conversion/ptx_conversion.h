// The PTX converter with the path it reads apart from the path its messages
// show (the capture-set opener shows upper-cased directories but reaches the
// files by the caller's spelling).
#ifndef ORNAPCL_PTX_CONVERSION_H
#define ORNAPCL_PTX_CONVERSION_H

#include <cstdint>
#include <string>

#include "ORNA_TOOL_PCL.h"

namespace ornapcl {

// The input's chunks on several threads: about 1 MiB each, so that a thread
// holds a few MiB however large the file (10M points on 8 and 15 threads: 2
// and 4 MiB are no faster, 512 KiB is slower).
constexpr std::uint64_t kPtxChunkBytes = std::uint64_t{1} << 20;

// How a conversion spreads over threads: `threads` as OpenOptions::threads (0:
// ORNA_THREADS, else the hardware's; 1: the lines one after another), over
// chunks of `chunkBytes` (smaller ones for tests).
struct PtxThreads {
    int threads = 0;
    std::uint64_t chunkBytes = kPtxChunkBytes;
};

// ptx2ply: converts the first scan of `path` into `path`.ply; messages name
// `shownPath`.ply.
void convertPtx(const char* path, const std::string& shownPath, bool intensityColour,
                const PtxThreads& threads = PtxThreads());

// convertScan: the same conversion with its options and an outcome. Unlike
// ptx2ply, an input that cannot be read writes no output.
TORVEN_PCL::ConvertResult convertPtxScans(const char* path, const TORVEN_PCL::ConvertOptions& options,
                                          std::uint64_t chunkBytes = kPtxChunkBytes);

}  // namespace ornapcl

#endif

// Whether a binary PLY file can be handed to PCL 1.13's PLY reader.
//
// That reader trusts its input: header counts size its buffers before any data
// is read, its own element types ("range_grid", "camera", the obj_info grid)
// change its buffer sizes behind its back, and a write outside the buffer ends
// in an assertion, i.e. the process aborts. This checker reads the whole file
// as that reader would, header and payload, and says whether the read stays in
// bounds, allocates in proportion to the file and ends; it never allocates in
// proportion to a count written in the file.
#ifndef ORNAPCL_PLY_BINARY_CHECK_H
#define ORNAPCL_PLY_BINARY_CHECK_H

#include <cstdint>
#include <istream>

namespace ornapcl {

enum class PlyRefusal {
    kNone,            // PCL can read it
    kUnreadable,      // the stream cannot be read
    kNotPly,          // no "ply" magic
    kHeaderSyntax,    // a header line PCL's parser rejects, or no format line
    kNotBinary,       // PCL would read the payload as ASCII
    kNoEndHeader,     // no payload start that PCL can find
    kLongHeaderLine,  // a header line longer than the checker inspects
    kObjInfoLine,     // an obj_info line PCL's own assertion rejects
    kRecordCount,     // more records than 32-bit sizes or the file can hold
    kTruncated,       // the payload ends before its elements (list counts included) do
    kMemory,          // PCL or the conversion would allocate out of proportion to the file
    kVertexLayout,    // PCL's vertex writes would leave its buffer
    kRangeGrid,       // a range_grid index that makes PCL copy from outside its buffer
    kGridMismatch,    // PCL's final width x height does not fit the data it holds
};

const char* refusalName(PlyRefusal refusal);

struct PlyBinaryVerdict {
    PlyRefusal refusal = PlyRefusal::kUnreadable;
    // The header was read as PCL reads it and declares a binary format.
    bool structureKnown = false;
    bool hasVertex = false;
    // Bytes after the header: PCL's payload start when it was found, else the
    // end of the first line holding "end_header" (0 when there is none).
    std::uint64_t payloadBytes = 0;
    // Smallest vertex record (list counts included, list items not); 0 when unknown.
    std::uint64_t vertexRecordBytes = 0;

    bool safe() const { return refusal == PlyRefusal::kNone; }
    // Upper bound on the vertices the payload could hold.
    std::uint64_t pointCapacity() const;
};

// Reads `in` from its start to its end (seeking where it can).
PlyBinaryVerdict checkBinaryPly(std::istream& in);

}  // namespace ornapcl

#endif

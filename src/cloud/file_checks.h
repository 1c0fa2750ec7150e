// The checks a client of the library (the orna tool, the Python package)
// makes of a file before it hands it over, so that its error names the file
// and says what is wrong with it. The verdicts follow what the library
// reads: a header is parsed by the reader's own grammar and a scan's counts
// by the converter's rule, so a file the reader finds a vertex element in,
// or a scan the converter counts points in, passes.
#ifndef ORNAPCL_FILE_CHECKS_H
#define ORNAPCL_FILE_CHECKS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ornapcl {

enum class FileProblem {
    none,
    missing,     // the path names nothing
    unreadable,  // the open, the stat or the read failed otherwise (FileVerdict::error)
    directory,
    notAFile,    // a FIFO, a socket, a device
    empty,       // reading it gives no byte
    notPlyName,  // a base file whose name holds no ".ply": the opener refuses it
    notPly,      // no vertex element, and its first line is not "ply"
    noVertices,  // a PLY header without a vertex element
    notPtx,      // its first two lines declare no point
};

// "missing", "unreadable", "directory", "not_a_file", "empty", "not_ply_name",
// "not_ply", "no_vertices", "not_ptx"; "" for none.
const char* fileProblemName(FileProblem problem);

struct FileVerdict {
    FileProblem problem = FileProblem::none;
    int error = 0;  // the errno, for missing and unreadable
    // What follows the file's name in a message ("does not exist", "is a
    // directory, not a file"); empty for none.
    std::string reason;
    bool ok() const { return problem == FileProblem::none; }
};

// What the checks read of a file. A header longer than that is the reader's to judge.
constexpr std::size_t kCheckedHeadBytes = 64 * 1024;

// Verdicts on a regular file's first bytes `head` (at most kCheckedHeadBytes)
// and the size its metadata gave, which need not agree: no I/O.
FileVerdict judgePlyHead(std::string_view head, std::uint64_t size);
FileVerdict judgePtxHead(std::string_view head, std::uint64_t size);

// The same of the file at `path`, which must be a regular file that can be
// read. A layer file (leerFicheroPLY_PCL's), a capture set's base file (a PLY
// file whose name the opener takes) and a PTX scan.
FileVerdict checkPlyFile(const char* path);
FileVerdict checkBaseFile(const char* path);
FileVerdict checkPtxFile(const char* path);

}  // namespace ornapcl

#endif

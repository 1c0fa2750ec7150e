// The naming rules of a capture set: how the base file's path gives the
// search word and the base directory, and which names of that directory are
// companion layers or PTX scans. All tests run on upper-cased text.
#ifndef ORNAPCL_CAPTURE_NAMES_H
#define ORNAPCL_CAPTURE_NAMES_H

#include <cstddef>
#include <string>
#include <vector>

namespace ornapcl {

enum class BasePathError { none, notPly, noDirectory };

struct BasePath {
    BasePathError error = BasePathError::none;
    std::string working;              // the whole path, upper-cased
    std::string searchWord;           // the base file's name before its first ".PLY"
    std::size_t directoryLength = 0;  // the base directory is working.substr(0, directoryLength)
};

// Upper-cases the path and derives the search word and the base directory,
// both cut at the last "/" when the path holds one, else at the last backslash.
BasePath analyseBasePath(const std::string& path);

// The path as a client hands it to the opener: "./" before one that the rules
// above find no directory in (a bare file name, or one whose only directory
// comes after a ".ply" of its own), which the opener would refuse; else as it is.
std::string withDirectory(const std::string& path);

struct NameVerdict {
    bool ply = false;        // holds ".PLY"
    bool companion = false;  // the text before the first ".PLY", cut at its last ".", is the search word
    std::string tag;         // the companion's layer tag, upper case, possibly empty
    bool ptx = false;        // holds ".PTX": a scan to convert
    bool converted = false;  // holds ".PTX.PLY": a converter output, not converted again
};

NameVerdict judgeName(const std::string& name, const std::string& searchWord);

// Sorted by upper-cased bytes, then by bytes: the same layer order on every machine.
void sortListing(std::vector<std::string>& names);

}  // namespace ornapcl

#endif

#include "loading/capture_names.h"

#include <algorithm>
#include <utility>

#include "text/ascii_case.h"

namespace ornapcl {

BasePath analyseBasePath(const std::string& path) {
    BasePath base;
    base.working = upperAscii(path);
    const std::size_t ply = base.working.find(".PLY");
    if (ply == std::string::npos) {
        base.error = BasePathError::notPly;
        return base;
    }
    // "/" separates here, and a backslash is a byte of a name like any other:
    // a path that holds a "/" gives the word and the directory both at its
    // last "/", so a directory named a\b is never taken for a. A path of
    // backslashes alone is cut at them, as a Windows path is.
    const char separator = base.working.find('/') != std::string::npos ? '/' : '\\';
    const std::string stem = base.working.substr(0, ply);
    const std::size_t wordCut = stem.rfind(separator);
    if (wordCut == std::string::npos) {
        base.error = BasePathError::noDirectory;
        return base;
    }
    base.searchWord = stem.substr(wordCut + 1);
    base.directoryLength = base.working.rfind(separator);
    return base;
}

std::string withDirectory(const std::string& path) {
    return analyseBasePath(path).error == BasePathError::noDirectory ? "./" + path : path;
}

NameVerdict judgeName(const std::string& name, const std::string& searchWord) {
    NameVerdict verdict;
    const std::string upper = upperAscii(name);
    const std::size_t ply = upper.find(".PLY");
    if (ply != std::string::npos) {
        verdict.ply = true;
        const std::string stem = upper.substr(0, ply);
        const std::size_t dot = stem.rfind('.');
        if (dot != std::string::npos && stem.compare(0, dot, searchWord) == 0 && dot == searchWord.size()) {
            verdict.companion = true;
            verdict.tag = stem.substr(dot + 1);
        }
    }
    verdict.ptx = upper.find(".PTX") != std::string::npos;
    verdict.converted = upper.find(".PTX.PLY") != std::string::npos;
    return verdict;
}

void sortListing(std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) keyed.emplace_back(upperAscii(name), std::move(name));
    std::sort(keyed.begin(), keyed.end());  // char_traits compares bytes as unsigned
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

}  // namespace ornapcl

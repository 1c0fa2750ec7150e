/*
 * Answers questions about files by path: whether an input passes the library's checks, whether an
 * output looks writable, and how many words a PTX file's first point line holds. The problem
 * checks share one form, "" or a message naming the path. The output check only asks the file
 * system and creates nothing, so a later write can still fail.
 */
#include "tool_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cloud/file_checks.h"
#include "escaping.h"
#include "platform/file_head.h"
#include "text/ascii_case.h"

namespace orna::tool {
namespace {

// The lines of `text`, each without its line end; the last one may be cut off.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        // Without a further line end, min turns npos into the end of the text. A final line end
        // adds no empty line: "a\nb\n" gives two.
        const std::size_t end = std::min(text.find('\n', from), text.size());
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

std::vector<std::string> blankSeparated(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        // Counting \r as a blank keeps CRLF line ends from adding a word.
        const std::size_t from = line.find_first_not_of(" \t\r", at);
        if (from == std::string::npos) break;
        const std::size_t end = std::min(line.find_first_of(" \t\r", from), line.size());
        words.push_back(line.substr(from, end - from));
        at = end;
    }
    return words;
}

std::string problemOf(const std::string& path, const ornapcl::FileVerdict& verdict) {
    return verdict.ok() ? "" : inQuotes(path) + " " + verdict.reason;
}

}  // namespace

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    // Compared first, since the unsigned subtraction would wrap for a text shorter than the
    // suffix.
    return text.size() >= suffix.size() &&
           ornapcl::upperAscii(text.substr(text.size() - suffix.size())) == ornapcl::upperAscii(suffix);
}

std::string plyFileProblem(const std::string& path) { return problemOf(path, ornapcl::checkBaseFile(path.c_str())); }

std::string ptxFileProblem(const std::string& path) { return problemOf(path, ornapcl::checkPtxFile(path.c_str())); }

std::string outputFileProblem(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare name such as "out.ply" has no parent and means the current directory.
    const std::string directory = parent.empty() ? "." : parent.string();
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return inQuotes(path) + " cannot be written: there is no directory " + inQuotes(directory);
    // A directory that refuses a new file still lets an existing output that may be written be rewritten in place.
    const bool rewritable =
        ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), W_OK) == 0;
    // The directory is asked after the file, so errno tells why the directory refuses.
    if (::access(directory.c_str(), W_OK) != 0 && !rewritable)
        return inQuotes(path) + " cannot be written: " + inQuotes(directory) + ": " + std::strerror(errno);
    // stat follows links, so a link to a directory is refused too.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return inQuotes(path) + " cannot be written: it is a directory";
    return "";
}

int ptxPointTokens(const std::string& path) {
    const ornapcl::platform::FileHead head = ornapcl::platform::readFileHead(path.c_str(), ornapcl::kCheckedHeadBytes);
    const std::vector<std::string> lines = linesOf(head.bytes);
    // A PTX header takes ten lines, so index 10 is the first point: "1 2 3 0.5" gives 4, a shorter
    // head 0.
    return lines.size() > 10 ? static_cast<int>(blankSeparated(lines[10]).size()) : 0;
}

}  // namespace orna::tool

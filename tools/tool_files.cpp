#include "tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "escaping.h"
#include "loading/capture_names.h"
#include "text/ascii_case.h"

namespace orna_tool {
namespace {

const char* kindOfFile(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// The first bytes of `path`, which must be a regular file we can read. The
// open never waits: O_NONBLOCK keeps a FIFO without a writer from blocking
// it, and fstat then refuses anything but a regular file.
struct FileHead {
    std::string problem;  // "" when the file was read
    std::string bytes;    // at most the limit asked for
    std::uint64_t size = 0;
};

FileHead readHead(const std::string& path, std::size_t limit) {
    FileHead head;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        head.problem = errno == ENOENT ? inQuotes(path) + " does not exist"
                                       : inQuotes(path) + " cannot be read: " + std::strerror(errno);
        return head;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) head.problem = inQuotes(path) + " cannot be read: " + std::strerror(errno);
    else if (S_ISDIR(info.st_mode)) head.problem = inQuotes(path) + " is a directory, not a file";
    else if (!S_ISREG(info.st_mode)) head.problem = inQuotes(path) + " is " + kindOfFile(info.st_mode) + ", not a file";
    if (head.problem.empty()) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        head.size = static_cast<std::uint64_t>(info.st_size);
        head.bytes.resize(limit);
        std::size_t got = 0;
        while (got < limit) {
            const ssize_t n = ::read(fd, &head.bytes[got], limit - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) head.problem = inQuotes(path) + " cannot be read: " + std::strerror(errno);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        head.bytes.resize(got);
    }
    ::close(fd);
    return head;
}

constexpr std::size_t kHeadBytes = 64 * 1024;

// The lines of `text`, each without its line end; the last one may be cut off.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

std::string withoutTrailingBlanks(std::string line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    return line;
}

std::vector<std::string> blankSeparated(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t from = line.find_first_not_of(" \t\r", at);
        if (from == std::string::npos) break;
        const std::size_t end = std::min(line.find_first_of(" \t\r", from), line.size());
        words.push_back(line.substr(from, end - from));
        at = end;
    }
    return words;
}

bool positiveNumber(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && value >= 1.0;
}

// A file's size says nothing of what a read gives: one rewritten meanwhile, or
// a file of /sys, has a size and reads as nothing.
std::string emptyProblem(const std::string& path, const std::string& head, std::uint64_t size) {
    if (!head.empty()) return "";
    if (size == 0) return inQuotes(path) + " is empty";
    return inQuotes(path) + " is empty: reading it gives no byte, though its size says " + std::to_string(size);
}

}  // namespace

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           ornapcl::upperAscii(text.substr(text.size() - suffix.size())) == ornapcl::upperAscii(suffix);
}

std::string plyHeadProblem(const std::string& path, const std::string& head, std::uint64_t size) {
    if (!endsWithNoCase(path, ".ply")) return inQuotes(path) + " is not a PLY file: its name does not end in .ply";
    if (std::string problem = emptyProblem(path, head, size); !problem.empty()) return problem;
    const std::vector<std::string> lines = linesOf(head);
    if (withoutTrailingBlanks(lines.front()) != "ply")
        return inQuotes(path) + " is not a PLY file: its first line is not \"ply\"";
    // A header cut off by our read limit is the library's to judge.
    const bool wholeHeaderRead = head.size() == size;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> words = blankSeparated(lines[i]);
        if (words.size() >= 2 && words[0] == "element" && words[1] == "vertex") return "";
        if (!words.empty() && words[0] == "end_header") break;
        if (i + 1 == lines.size() && !wholeHeaderRead) return "";
    }
    return inQuotes(path) + " is a PLY file without a vertex element: it holds no points";
}

std::string plyFileProblem(const std::string& path) {
    const FileHead head = readHead(path, kHeadBytes);
    return head.problem.empty() ? plyHeadProblem(path, head.bytes, head.size) : head.problem;
}

std::string ptxHeadProblem(const std::string& path, const std::string& head, std::uint64_t size) {
    if (std::string problem = emptyProblem(path, head, size); !problem.empty()) return problem;
    const std::vector<std::string> lines = linesOf(head);
    if (lines.size() < 2 || !positiveNumber(lines[0]) || !positiveNumber(lines[1]))
        return inQuotes(path) + " is not a PTX scan: its first two lines are not the column and row counts";
    return "";
}

std::string ptxFileProblem(const std::string& path) {
    const FileHead head = readHead(path, kHeadBytes);
    return head.problem.empty() ? ptxHeadProblem(path, head.bytes, head.size) : head.problem;
}

std::string outputFileProblem(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string directory = parent.empty() ? "." : parent.string();
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return inQuotes(path) + " cannot be written: there is no directory " + inQuotes(directory);
    // A directory that refuses a new file still lets an existing output that may be written be rewritten in place.
    const bool rewritable =
        ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), W_OK) == 0;
    if (::access(directory.c_str(), W_OK) != 0 && !rewritable)
        return inQuotes(path) + " cannot be written: " + inQuotes(directory) + ": " + std::strerror(errno);
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return inQuotes(path) + " cannot be written: it is a directory";
    return "";
}

std::string withDirectory(const std::string& path) {
    return ornapcl::analyseBasePath(path).error == ornapcl::BasePathError::noDirectory ? "./" + path : path;
}

int ptxPointTokens(const std::string& path) {
    const FileHead head = readHead(path, kHeadBytes);
    const std::vector<std::string> lines = linesOf(head.bytes);
    return lines.size() > 10 ? static_cast<int>(blankSeparated(lines[10]).size()) : 0;
}

}  // namespace orna_tool

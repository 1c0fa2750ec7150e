#include "tool_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

namespace orna_tool {
namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// "" when `path` names a regular file we can read, else the reason.
std::string readableFileProblem(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? quoted(path) + " does not exist" : quoted(path) + ": " + std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return quoted(path) + " is a directory, not a file";
    std::ifstream in(path, std::ios::binary);
    if (!in) return quoted(path) + " cannot be read: " + std::strerror(errno);
    return "";
}

std::string firstLine(std::istream& in) {
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool positiveNumber(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && value >= 1.0;
}

}  // namespace

std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           upperAscii(text.substr(text.size() - suffix.size())) == upperAscii(suffix);
}

std::string plyFileProblem(const std::string& path) {
    if (std::string problem = readableFileProblem(path); !problem.empty()) return problem;
    if (!endsWithNoCase(path, ".ply")) return quoted(path) + " is not a PLY file: its name does not end in .ply";
    std::ifstream in(path, std::ios::binary);
    if (firstLine(in) != "ply") return quoted(path) + " is not a PLY file: its first line is not \"ply\"";
    return "";
}

std::string ptxFileProblem(const std::string& path) {
    if (std::string problem = readableFileProblem(path); !problem.empty()) return problem;
    std::ifstream in(path, std::ios::binary);
    const std::string columns = firstLine(in);
    const std::string rows = firstLine(in);
    if (!positiveNumber(columns) || !positiveNumber(rows))
        return quoted(path) + " is not a PTX scan: its first two lines are not the column and row counts";
    return "";
}

std::string outputFileProblem(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string directory = parent.empty() ? "." : parent.string();
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return quoted(path) + " cannot be written: there is no directory " + quoted(directory);
    if (::access(directory.c_str(), W_OK) != 0)
        return quoted(path) + " cannot be written: " + quoted(directory) + ": " + std::strerror(errno);
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return quoted(path) + " cannot be written: it is a directory";
    return "";
}

std::string withDirectory(const std::string& path) {
    return path.find('/') == std::string::npos ? "./" + path : path;
}

std::vector<LayerFile> captureLayerFiles(const std::string& basePath) {
    std::vector<LayerFile> layers{{basePath, "XYZ"}};
    const std::string upper = upperAscii(basePath);
    const std::size_t ply = upper.find(".PLY");
    if (ply == std::string::npos) return layers;
    const std::string stem = upper.substr(0, ply);
    const std::size_t separator = stem.rfind('/');
    if (separator == std::string::npos) return layers;
    const std::string searchWord = stem.substr(separator + 1);
    const std::string directory = basePath.substr(0, basePath.rfind('/'));

    std::vector<std::pair<std::string, std::string>> companions;  // (upper-cased name, name)
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::error_code ignored;
        if (entry.is_directory(ignored)) continue;
        const std::string name = entry.path().filename().string();
        const std::string key = upperAscii(name);
        const std::size_t at = key.find(".PLY");
        if (at == std::string::npos) continue;
        const std::string nameStem = key.substr(0, at);
        const std::size_t dot = nameStem.rfind('.');
        if (dot == std::string::npos || nameStem.compare(0, dot, searchWord) != 0 || dot != searchWord.size()) continue;
        companions.emplace_back(key, name);
    }
    std::sort(companions.begin(), companions.end());
    for (const auto& [key, name] : companions) {
        const std::string nameStem = key.substr(0, key.find(".PLY"));
        layers.push_back({directory + "/" + name, nameStem.substr(nameStem.rfind('.') + 1)});
    }
    return layers;
}

long long declaredVertices(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    for (int i = 0; i < 1000 && std::getline(in, line); ++i) {
        if (line.rfind("end_header", 0) == 0) break;
        if (line.rfind("element vertex ", 0) == 0) return std::atoll(line.c_str() + 15);
    }
    return -1;
}

int ptxPointTokens(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    for (int i = 0; i <= 10 && std::getline(in, line); ++i) {
        if (i < 10) continue;
        int tokens = 0;
        bool inToken = false;
        for (char c : line) {
            const bool blank = c == ' ' || c == '\t' || c == '\r';
            if (!blank && !inToken) ++tokens;
            inToken = !blank;
        }
        return tokens;
    }
    return 0;
}

}  // namespace orna_tool

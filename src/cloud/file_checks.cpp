#include "cloud/file_checks.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "conversion/ptx_counts.h"
#include "loading/capture_names.h"
#include "loading/ply_header.h"
#include "platform/file_head.h"
#include "text/number_parse.h"

namespace ornapcl {
namespace {

FileVerdict verdict(FileProblem problem, std::string reason, int error = 0) {
    return FileVerdict{problem, error, std::move(reason)};
}

// A file's size says nothing of what a read gives: one rewritten meanwhile, or
// a file of /sys, has a size and reads as nothing.
FileVerdict emptyVerdict(std::uint64_t size) {
    if (size == 0) return verdict(FileProblem::empty, "is empty");
    return verdict(FileProblem::empty,
                   "is empty: reading it gives no byte, though its size says " + std::to_string(size));
}

// The head's lines as the reader splits them, at '\n'. The last one counts
// only when the whole file was read: else it may be cut by the read.
class HeadLines {
public:
    HeadLines(std::string_view head, std::uint64_t size) : head_(head), whole_(head.size() >= size) {}
    bool whole() const { return whole_; }
    bool next(std::string_view& line) {
        if (at_ >= head_.size()) return false;
        std::size_t end = head_.find('\n', at_);
        if (end == std::string_view::npos) {
            if (!whole_) return false;
            end = head_.size();
        }
        line = head_.substr(at_, end - at_);
        at_ = end + 1;
        return true;
    }

private:
    std::string_view head_;
    bool whole_;
    std::size_t at_ = 0;
};

std::string_view withoutTrailingBlanks(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// What the file system says of the file, before its bytes are judged.
FileVerdict fileVerdict(const platform::FileHead& head) {
    using platform::FileKind;
    if (head.error == ENOENT) return verdict(FileProblem::missing, "does not exist", ENOENT);
    if (head.error != 0)
        return verdict(FileProblem::unreadable, std::string("cannot be read: ") + std::strerror(head.error),
                       head.error);
    switch (head.kind) {
        case FileKind::regular: return {};
        case FileKind::directory: return verdict(FileProblem::directory, "is a directory, not a file");
        case FileKind::fifo: return verdict(FileProblem::notAFile, "is a FIFO, not a file");
        case FileKind::socket: return verdict(FileProblem::notAFile, "is a socket, not a file");
        case FileKind::device: return verdict(FileProblem::notAFile, "is a device, not a file");
        case FileKind::other: break;
    }
    return verdict(FileProblem::notAFile, "is not a regular file");
}

}  // namespace

const char* fileProblemName(FileProblem problem) {
    switch (problem) {
        case FileProblem::none: return "";
        case FileProblem::missing: return "missing";
        case FileProblem::unreadable: return "unreadable";
        case FileProblem::directory: return "directory";
        case FileProblem::notAFile: return "not_a_file";
        case FileProblem::empty: return "empty";
        case FileProblem::notPlyName: return "not_ply_name";
        case FileProblem::notPly: return "not_ply";
        case FileProblem::noVertices: return "no_vertices";
        case FileProblem::notPtx: return "not_ptx";
    }
    return "";
}

FileVerdict judgePlyHead(std::string_view head, std::uint64_t size) {
    if (head.empty()) return emptyVerdict(size);
    HeadLines lines(head, size);
    PlyHeaderParser parser;
    std::string messages;  // what the reader would print: not the check's to say
    bool ended = false;
    std::string_view line;
    while (!ended && lines.next(line)) {
        messages.clear();
        ended = parser.addLine(line, messages);
    }
    if (parser.header().vertexElement()) return {};
    if (!ended && !lines.whole()) return {};  // the header goes on past what was read
    const std::string_view first = head.substr(0, head.find('\n'));
    if (withoutTrailingBlanks(first) != "ply")
        return verdict(FileProblem::notPly, "is not a PLY file: its first line is not \"ply\"");
    return verdict(FileProblem::noVertices, "is a PLY file without a vertex element: it holds no points");
}

FileVerdict judgePtxHead(std::string_view head, std::uint64_t size) {
    if (head.empty()) return emptyVerdict(size);
    HeadLines lines(head, size);
    std::string_view columns, rows;
    if (lines.next(columns) && lines.next(rows) && declaredPointCount(parseAtof(columns), parseAtof(rows)) >= 1)
        return {};
    return verdict(FileProblem::notPtx, "is not a PTX scan: its first two lines are not the column and row counts");
}

FileVerdict checkPlyFile(const char* path) {
    const platform::FileHead head = platform::readFileHead(path, kCheckedHeadBytes);
    FileVerdict v = fileVerdict(head);
    return v.ok() ? judgePlyHead(head.bytes, head.size) : v;
}

FileVerdict checkBaseFile(const char* path) {
    const platform::FileHead head = platform::readFileHead(path, kCheckedHeadBytes);
    FileVerdict v = fileVerdict(head);
    if (!v.ok()) return v;
    if (analyseBasePath(path).error == BasePathError::notPly)
        return verdict(FileProblem::notPlyName, "is not a PLY file: its name holds no \".ply\"");
    return judgePlyHead(head.bytes, head.size);
}

FileVerdict checkPtxFile(const char* path) {
    const platform::FileHead head = platform::readFileHead(path, kCheckedHeadBytes);
    FileVerdict v = fileVerdict(head);
    return v.ok() ? judgePtxHead(head.bytes, head.size) : v;
}

}  // namespace ornapcl

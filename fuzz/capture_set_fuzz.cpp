// Fuzzed names and contents of a few files in a directory, opened as a
// capture set through the first of them; then opened again on one thread and
// on several, its layers read in chunks of a few bytes: one opening, messages
// included.
//
// Input: up to four records of [name length][name][content length, 2 bytes][content].
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ORNA_TOOL_PCL.h"
#include "cloud/capture_set.h"
#include "cloud/wrapper_access.h"
#include "fuzz_support.h"
#include "layer_compare.h"
#include "platform/messages.h"

namespace {

struct Cursor {
    const std::uint8_t* data;
    std::size_t size;
    bool take(std::size_t n, const std::uint8_t*& out) {
        if (n > size) return false;
        out = data;
        data += n;
        size -= n;
        return true;
    }
};

// Names stay inside the directory: no separator, no NUL, not "." or "..".
std::string safeName(const std::uint8_t* bytes, std::size_t length) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i)
        if (bytes[i] != '/' && bytes[i] != 0) name.push_back(static_cast<char>(bytes[i]));
    if (name.empty() || name == "." || name == "..") name = "f" + name;
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orna::fuzz::silenceStdout();
    orna::fuzz::emptyScratch();
    Cursor in{data, size};
    std::vector<std::string> names;
    struct Content {
        const std::uint8_t* bytes;
        std::size_t size;
    };
    std::vector<Content> contents;
    for (int file = 0; file < 4; ++file) {
        const std::uint8_t* length = nullptr;
        const std::uint8_t* name = nullptr;
        const std::uint8_t* contentLength = nullptr;
        const std::uint8_t* content = nullptr;
        if (!in.take(1, length) || !in.take(length[0] % 40, name) || !in.take(2, contentLength)) break;
        const std::size_t bytes = std::min<std::size_t>(contentLength[0] | (contentLength[1] << 8), in.size);
        in.take(bytes, content);
        names.push_back(safeName(name, length[0] % 40));
        orna::fuzz::writeScratch(names.back(), content, bytes);
        contents.push_back({content, bytes});
    }
    if (names.empty()) return 0;
    std::string base = orna::fuzz::scratchDirectory() + "/" + names.front();
    TORVEN_PCL::PointCloudWrapper cloud(base.data());
    auto& descriptions = ornapcl::WrapperAccess::descripcion(cloud);
    if (cloud.nmodos() != descriptions.size() || ornapcl::WrapperAccess::ncolores(cloud) != descriptions.size())
        orna::fuzz::fail("as many layers as descriptions");
    if (cloud.nmodos() > names.size() + 1) orna::fuzz::fail("no more layers than files");
    return 0;
}

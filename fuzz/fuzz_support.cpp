/*
 * Keeps a fuzz process's files in a temporary directory that comes into being on the first request
 * for its path, whether to empty it, write into it or name it. Normal exit removes it; fail
 * aborts, which skips exit handlers and so leaves the directory and its files behind.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace orna::fuzz {

const std::string& scratchDirectory() {
    // Never destroyed: the exit handler that removes the directory still needs the name.
    static const std::string* const dir = [] {
        // mkdtemp replaces the XXXXXX in place, so the string must be writable, and it holds the
        // final name only after that call.
        auto* path = new std::string((std::filesystem::temp_directory_path() / "orna-fuzz-XXXXXX").string());
        if (!mkdtemp(path->data())) fail("mkdtemp");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchDirectory(), ignored);
        });
        return path;
    }();
    return *dir;
}

void emptyScratch() {
    for (const auto& entry : std::filesystem::directory_iterator(scratchDirectory()))
        std::filesystem::remove_all(entry.path());
}

std::string writeScratch(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = scratchDirectory() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

void silenceStdout() {
    static const bool done = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)done;
}

void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace orna::fuzz

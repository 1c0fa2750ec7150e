// A file written in full under a temporary name beside its destination and
// renamed over it only once complete: readers never see a partial file, and a
// symbolic link at the destination is replaced, never followed.
#ifndef ORNAPCL_PLATFORM_OUTPUT_FILE_H
#define ORNAPCL_PLATFORM_OUTPUT_FILE_H

#include <cstddef>
#include <string>

namespace ornapcl::platform {

class ReplacingOutputFile {
public:
    explicit ReplacingOutputFile(std::string destination);
    // Without commit(), the temporary file is removed and the destination kept.
    ~ReplacingOutputFile();
    ReplacingOutputFile(const ReplacingOutputFile&) = delete;
    ReplacingOutputFile& operator=(const ReplacingOutputFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // False once any write has failed (a full disk, say); later writes do nothing.
    bool write(const char* data, std::size_t size);
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    // Closes the file and moves it to the destination; false when that failed.
    bool commit();

private:
    void discard();

    std::string destination_;
    std::string temporary_;
    int fd_ = -1;
    bool failed_ = false;
};

}  // namespace ornapcl::platform

#endif

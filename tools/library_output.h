// Where the messages of the libraries the tool calls go. Ours prints on
// standard output, PCL and VTK on both streams; the tool keeps standard
// output for its results and sends every such message to standard error, or
// nowhere with --quiet.
#ifndef ORNA_TOOL_LIBRARY_OUTPUT_H
#define ORNA_TOOL_LIBRARY_OUTPUT_H

#include <string>

namespace orna_tool {

// The library's messages of the calling thread (and of the steps an opening
// runs for it) while alive. Its messages start lines but never end them, so
// the last one is ended on the way out.
class LibraryMessages {
public:
    enum class Mode {
        shown,   // on standard error as they come
        hidden,  // nowhere
        kept,    // in text(), for the caller to print later in one piece
    };
    explicit LibraryMessages(Mode mode);
    ~LibraryMessages();
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    // The last line that holds "ERROR", without its leading blanks; "" if none.
    // Kept in every mode: a failure names its cause even when quiet.
    std::string lastError() const;
    const std::string& text() const { return kept_; }

    static void sink(int stream, const char* text, std::size_t size, void* context);

private:
    void take(int stream, const char* text, std::size_t size);
    void noteLines(const char* text, std::size_t size);

    Mode mode_;
    LibraryMessages* outer_;
    std::string kept_;
    std::string line_;  // the line being received
    std::string lastError_;
};

// Shown: the kept text of a LibraryMessages on standard error, ended.
void printKept(const std::string& text);

// While alive, what PCL and VTK print on standard output goes to standard
// error, or nowhere when not `shown`.
class ForeignStdout {
public:
    explicit ForeignStdout(bool shown);
    ~ForeignStdout();
    ForeignStdout(const ForeignStdout&) = delete;
    ForeignStdout& operator=(const ForeignStdout&) = delete;

private:
    int saved_;
};

// PCL's console and VTK's messages: hidden when quiet; else VTK's each on one
// line of their own. Neither colours a stream that is not a terminal.
void setUpForeignMessages(bool quiet);

}  // namespace orna_tool

#endif

// Where the messages of the libraries the tool calls go. Ours prints on
// standard output, PCL and VTK on both streams; the tool keeps standard
// output for its results and sends every such message to standard error, or
// nowhere with --quiet.
#ifndef ORNA_TOOL_LIBRARY_OUTPUT_H
#define ORNA_TOOL_LIBRARY_OUTPUT_H

#include <string>

#include "ORNA_TOOL_PCL.h"

namespace orna::tool {

// The library's messages of the calling thread while alive, or those of one
// opening (from every thread it runs on). Its messages start lines but never
// end them, so the last one is ended on the way out. What went wrong comes
// from the library's results (OpenReport, ConvertResult), never from these.
class LibraryMessages {
public:
    enum class Mode {
        shown,   // on standard error as they come
        hidden,  // nowhere
        kept,    // in text(), for the caller to print later in one piece
    };
    explicit LibraryMessages(Mode mode);
    // Those of the opening `options` are for: it sends them here.
    LibraryMessages(Mode mode, TORVEN_PCL::OpenOptions& options);
    ~LibraryMessages();
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    const std::string& text() const { return kept_; }

    static void sink(int stream, const char* text, std::size_t size, void* context);

private:
    void take(int stream, const char* text, std::size_t size);

    Mode mode_;
    bool threadSink_;
    LibraryMessages* outer_;
    std::string kept_;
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

// PCL's console: hidden when quiet; it colours no stream that is not a
// terminal. (VTK's messages are the drawing module's to route.)
void setUpForeignMessages(bool quiet);

}  // namespace orna::tool

#endif

// Where the library's own messages go while the tool calls it. The library
// prints on standard output; the tool keeps standard output for its results
// (tables, paths, counts) and sends the library's messages to standard error,
// or nowhere with --quiet.
#ifndef ORNA_TOOL_LIBRARY_OUTPUT_H
#define ORNA_TOOL_LIBRARY_OUTPUT_H

namespace orna_tool {

class LibraryOutput {
public:
    // `shown` false discards the messages. `endsLine`: the library's messages
    // start lines but never end them, so the last one is ended on the way out.
    explicit LibraryOutput(bool shown, bool endsLine = true);
    ~LibraryOutput();
    LibraryOutput(const LibraryOutput&) = delete;
    LibraryOutput& operator=(const LibraryOutput&) = delete;

private:
    bool shown_;
    bool endsLine_;
    int saved_;
};

// The tool's own progress lines, on standard error unless quiet.
void setQuiet(bool quiet);
bool quiet();
void progress(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace orna_tool

#endif

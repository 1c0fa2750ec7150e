#include "tool_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>

#include "test_support.h"

extern char** environ;

namespace ornatest {
namespace {

// Sets descriptor `fd` of the child as `stream` asks; `capture` names the file
// of a captured one. Returns the pipe's writing end to close after the spawn, or -1.
int arrange(posix_spawn_file_actions_t& actions, int fd, Stream stream, const std::string& capture) {
    switch (stream) {
        case Stream::captured:
            if (fd == 0) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            else posix_spawn_file_actions_addopen(&actions, fd, capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            return -1;
        case Stream::closed: posix_spawn_file_actions_addclose(&actions, fd); return -1;
        case Stream::full: posix_spawn_file_actions_addopen(&actions, fd, "/dev/full", O_WRONLY, 0); return -1;
        case Stream::brokenPipe: {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
            ::close(ends[0]);  // nobody reads, from the start
            posix_spawn_file_actions_adddup2(&actions, ends[1], fd);
            return ends[1];
        }
    }
    return -1;
}

}  // namespace

std::vector<std::string> childEnvironment(const RunOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!options.display && entry.rfind("DISPLAY=", 0) == 0) continue;
        if (!options.leakCheck && entry.rfind("ASAN_OPTIONS=", 0) == 0) continue;
        bool replaced = false;
        for (const std::string& added : options.env)
            replaced = replaced || entry.compare(0, added.find('=') + 1, added, 0, added.find('=') + 1) == 0;
        if (!replaced) env.push_back(entry);
    }
    if (!options.leakCheck) env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    env.insert(env.end(), options.env.begin(), options.env.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

int statusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

ToolRun runProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    TempDir capture;
    const std::string outPath = capture.path() + "/out", errPath = capture.path() + "/err";
    std::vector<std::string> env = childEnvironment(options);
    std::vector<char*> envp = pointers(env);
    std::vector<std::string> argvText{program};
    if (options.openFiles > 0)  // the limit set by a shell that then becomes the program
        argvText = {"/bin/sh", "-c", "ulimit -n " + std::to_string(options.openFiles) + " && exec \"$0\" \"$@\"",
                    program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv = pointers(argvText);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int pipes[3] = {arrange(actions, 0, options.in, ""), arrange(actions, 1, options.out, outPath),
                          arrange(actions, 2, options.err, errPath)};
    ToolRun run;
    pid_t pid = -1;
    if (posix_spawn(&pid, argvText[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        for (const int end : pipes)
            if (end >= 0) ::close(end);
        // A tool that hangs (on a FIFO, say) fails its test instead of stopping the suite.
        int status = 0;
        bool ended = false;
        for (int waited = 0; waited < 6000 && !ended; ++waited) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) ::usleep(20000);
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        run.status = ended ? statusOf(status) : -1;
    } else {
        for (const int end : pipes)
            if (end >= 0) ::close(end);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

ToolRun orna(const std::vector<std::string>& args, const RunOptions& options) {
    return runProgram(ORNA_TOOL, args, options);
}

std::string expand(std::string text, const std::string& dir) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.size()))
        text.replace(at, 1, dir);
    return text;
}

std::string withoutUnnamedTemporaries() { return "LD_PRELOAD=" ORNA_NO_TMPFILE_PRELOAD; }

std::string largeScan() {
    const int columns = 1000, rows = 1300;
    std::string text = std::to_string(columns) + "\n" + std::to_string(rows) +
                       "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
    text.reserve(static_cast<std::size_t>(columns) * rows * 40);
    char line[96];
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int n = std::snprintf(line, sizeof line, "%d.%03d %d.%03d 12.%03d 0.%03d %d %d %d\n", c, r % 1000, r,
                                        c % 1000, (r * c) % 1000, (r + c) % 1000, c % 256, r % 256, (c + r) % 256);
            text.append(line, static_cast<std::size_t>(n));
        }
    return text;
}

Picture readPng(const std::string& path) {
    Picture picture;
    vtkNew<vtkPNGReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkImageData* image = reader->GetOutput();
    int size[3] = {0, 0, 0};
    image->GetDimensions(size);
    const int components = image->GetNumberOfScalarComponents();
    if (components < 3 || image->GetScalarType() != VTK_UNSIGNED_CHAR) return picture;
    picture.width = size[0];
    picture.height = size[1];
    const auto* data = static_cast<const unsigned char*>(image->GetScalarPointer());
    for (int y = picture.height - 1; y >= 0; --y)  // VTK's rows start at the bottom
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char* p =
                data + (static_cast<std::size_t>(y) * static_cast<std::size_t>(size[0]) + static_cast<std::size_t>(x)) *
                           static_cast<std::size_t>(components);
            picture.pixels.push_back({p[0], p[1], p[2]});
        }
    return picture;
}

}  // namespace ornatest

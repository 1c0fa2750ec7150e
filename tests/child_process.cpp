/*
 * Runs programs and test bodies in child processes and turns their wait statuses and output into
 * plain values. A program goes through startProgram, which builds its environment, arguments and
 * descriptors and spawns it; waitFor or waitOrKill then reaps it, and runProgram joins these steps
 * and reads the captured files. A test body goes through startChild, which forks with two pipes,
 * and finish, which must empty both before it waits. Each process is reaped once, so a pid is
 * spent after a wait that returned its status.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "test_support.h"

extern char** environ;

namespace orna::test {
namespace {

// The ends of the pipes of one descriptor: the child's, closed here after the
// spawn, and the caller's.
struct Ends {
    // -1 marks an end that does not exist, so the clean-up loops can test each one before closing
    // it.
    int child = -1, caller = -1;
};

// Sets descriptor `fd` of the child as `stream` asks; `capture` names the file
// of a captured one.
Ends arrange(posix_spawn_file_actions_t& actions, int fd, Stream stream, const std::string& capture) {
    switch (stream) {
        case Stream::captured:
            if (fd == 0) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            else posix_spawn_file_actions_addopen(&actions, fd, capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            return {};
        case Stream::closed: posix_spawn_file_actions_addclose(&actions, fd); return {};
        case Stream::full: posix_spawn_file_actions_addopen(&actions, fd, "/dev/full", O_WRONLY, 0); return {};
        case Stream::discarded:
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
            return {};
        case Stream::withOut: posix_spawn_file_actions_adddup2(&actions, 1, fd); return {};
        case Stream::brokenPipe:
        case Stream::piped: {
            int ends[2];
            // O_CLOEXEC keeps both original ends out of the program; the copy that dup2 puts on
            // `fd` loses the flag and survives the exec.
            if (::pipe2(ends, O_CLOEXEC) != 0) return {};
            if (stream == Stream::brokenPipe) {
                ::close(ends[0]);  // nobody reads, from the start
                ends[0] = -1;
            }
            posix_spawn_file_actions_adddup2(&actions, ends[1], fd);
            return {ends[1], ends[0]};
        }
    }
    return {};
}

// Reads to end of file, which comes once every copy of the writing end is closed, and then closes
// `fd`; the caller must not use it again.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

}  // namespace

// Entries of ours that `options` overrides are dropped before the new ones are appended, so a name
// does not appear once with the old value and once with the new.
std::vector<std::string> childEnvironment(const RunOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!options.display && entry.rfind("DISPLAY=", 0) == 0) continue;
        if (!options.leakCheck && entry.rfind("ASAN_OPTIONS=", 0) == 0) continue;
        bool replaced = false;
        // The comparison includes the equals sign: an added PATH=/x compares five characters,
        // which replaces PATH=/bin but leaves PATHEXT=1 alone.
        for (const std::string& added : options.env)
            replaced = replaced || entry.compare(0, added.find('=') + 1, added, 0, added.find('=') + 1) == 0;
        if (!replaced) env.push_back(entry);
    }
    if (!options.leakCheck) env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    env.insert(env.end(), options.env.begin(), options.env.end());
    return env;
}

// The result points into the strings' own buffers and ends with the null that exec expects.
// Changing or growing `texts` afterwards can leave the pointers dangling.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// An exit with 3 gives 3, and a death by SIGKILL (9) gives 137. The result is never negative,
// which leaves -1 free to mean a timeout.
int statusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

Started startProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options,
                     const std::string& outPath, const std::string& errPath) {
    std::vector<std::string> env = childEnvironment(options);
    std::vector<char*> envp = pointers(env);
    std::vector<std::string> argvText{program};
    // After -c, the shell takes `program` as $0 and the rest as $@, so arguments pass through
    // unsplit. The exec keeps the pid, so the caller waits for the program itself; if ulimit
    // fails, the program does not run.
    if (options.openFiles > 0)  // the limit set by a shell that then becomes the program
        argvText = {"/bin/sh", "-c", "ulimit -n " + std::to_string(options.openFiles) + " && exec \"$0\" \"$@\"",
                    program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv = pointers(argvText);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added. Standard output is set up before
    // standard error, so withOut duplicates the descriptor 1 already arranged here, not the one
    // inherited from us.
    const Ends ends[3] = {arrange(actions, 0, options.in, ""), arrange(actions, 1, options.out, outPath),
                          arrange(actions, 2, options.err, errPath)};
    Started started;
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, argvText[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // Our copies of the writing ends are closed whether or not the spawn worked; while one stayed
    // open, a reader of the pipe would never see end of file.
    for (const Ends& e : ends)
        if (e.child >= 0) ::close(e.child);
    if (!spawned) {
        for (const Ends& e : ends)
            if (e.caller >= 0) ::close(e.caller);
        return started;
    }
    started.pid = pid;
    started.outPipe = ends[1].caller;
    started.errPipe = ends[2].caller;
    return started;
}

// Polls every 20 ms against the steady clock, which changes of the system time do not move. The
// status is asked for before the clock is checked, so even a limit of zero makes one attempt.
int waitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return statusOf(status);
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A killed process still gives -1, not 137, so a timeout stays distinct from a SIGKILL sent by
// someone else. The second wait only reaps it.
int waitOrKill(pid_t pid, std::chrono::milliseconds limit) {
    const int status = waitFor(pid, limit);
    if (status == -1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return status;
}

ToolRun runProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    TempDir capture;
    const std::string outPath = capture.path() + "/out", errPath = capture.path() + "/err";
    const Started started = startProgram(program, args, options, outPath, errPath);
    ToolRun run;
    // A tool that hangs (on a FIFO, say) fails its test instead of stopping the suite.
    if (started.pid > 0) run.status = waitOrKill(started.pid, std::chrono::minutes(2));
    // The pipes stay open until the program has ended, so closing them cannot raise SIGPIPE in it.
    // Nothing reads them here; a caller that wants piped output uses startProgram.
    for (const int end : {started.outPipe, started.errPipe})
        if (end >= 0) ::close(end);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

Child startChild(const std::function<int(int report)>& body, unsigned seconds) {
    int out[2], report[2];
    Child child;
    if (::pipe(out) != 0) return child;
    if (::pipe(report) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return child;
    }
    // Text still in the stdio buffer would be copied by the fork and written a second time, into
    // the child's pipe.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);  // a hang ends as SIGALRM, which the parent sees
        ::close(out[0]);
        ::close(report[0]);
        ::dup2(out[1], 1);
        const int status = body(report[1]);
        // _exit skips the exit handlers and static destructors inherited from the parent, and with
        // them the usual flush, so the body's buffered output must be flushed by hand.
        std::fflush(stdout);
        ::_exit(status);
    }
    ::close(out[1]);
    ::close(report[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(report[0]);
        return child;
    }
    child.pid = pid;
    child.out = out[0];
    child.report = report[0];
    return child;
}

// A child that did not start gives the default ChildRun. The fields of `child` are reset on the
// way, so a second call does the same and closes no descriptor twice.
ChildRun finish(Child& child) {
    ChildRun run;
    if (child.pid <= 0) return run;
    // Both are small: reading one to its end cannot block the child on the other.
    run.out = drain(child.out);
    run.report = drain(child.report);
    child.out = child.report = -1;
    int status = 0;
    if (::waitpid(child.pid, &status, 0) == child.pid) {
        // Only one of the two fields is set: an exit with 3 gives status 3 and signal 0, while a
        // death by SIGKILL gives status -1 and signal 9.
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    }
    child.pid = -1;
    return run;
}

ChildRun inChild(const std::function<int(int report)>& body, unsigned seconds) {
    Child child = startChild(body, seconds);
    return finish(child);
}

}  // namespace orna::test

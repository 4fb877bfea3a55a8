/*
 * Starts, reads, signals and reaps a child on POSIX with posix_spawn, poll and waitpid. ReadLine
 * gathers pipe bytes into buffer_ and returns whole lines through TakeLine; Ended, Wait and the
 * destructor share exit_code_, which is set at the one waitpid that reaps the child, after which
 * no call signals or waits on that process number again.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "support/child_process.h"

extern char** environ;

namespace zelvo::test {
namespace {

// A normal exit gives its code and a signal gives 128 plus its number, so SIGKILL (9) gives 137;
// any other status gives -1.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The test's environment with `changes` made: "NAME=value" strings.
std::vector<std::string> ChildVariables(const ChildEnvironment& changes) {
    // Keeps each inherited entry whose name is not changed and appends every change, so a name in
    // both appears once, with its new value.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        const std::string name(*entry, equals ? equals - *entry : std::strlen(*entry));
        bool changed = false;
        for (const auto& change : changes) changed = changed || change.first == name;
        if (!changed) variables.emplace_back(*entry);
    }
    for (const auto& [name, value] : changes) variables.push_back(name + "=" + value);
    return variables;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOutput& output,
                           const ChildEnvironment& environment) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_fds[2] = {-1, -1};
    if (output.stdout_file.empty()) {
        // O_CLOEXEC keeps both pipe ends out of the child; the dup2 action still gives it the
        // write end as stdout, because a duplicate does not inherit the flag.
        if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.stdout_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!output.stderr_file.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, output.stderr_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // The child starts with no signal blocked, whatever this thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> variables;
    std::vector<char*> envp;
    if (!environment.empty()) {
        variables = ChildVariables(environment);
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(),
                    environment.empty() ? environ : envp.data()) == 0) {
        pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Closing the parent's write end lets ReadLine see end of output once the child closes its
    // stdout.
    if (pipe_fds[1] >= 0) close(pipe_fds[1]);
    stdout_ = pipe_fds[0];
}

ChildProcess::~ChildProcess() {
    // A reaped child is left alone; a live one is killed and waited for, so none outlives the
    // object.
    if (pid_ > 0 && !exit_code_) {
        kill(static_cast<pid_t>(pid_), SIGKILL);
        int status = 0;
        waitpid(static_cast<pid_t>(pid_), &status, 0);  // SIGKILL cannot be caught: this returns
    }
    if (stdout_ >= 0) close(static_cast<int>(stdout_));
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Buffered lines come back without polling; each poll gets only the time left before the
        // fixed deadline.
        if (std::optional<std::string> line = TakeLine()) return line;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (stdout_ < 0 || left.count() <= 0) return std::nullopt;
        pollfd p{static_cast<int>(stdout_), POLLIN, 0};
        // A poll that times out or fails goes round again, where the time check ends the call.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t got = read(static_cast<int>(stdout_), chunk, sizeof chunk);
        if (got <= 0) return std::nullopt;  // the program closed its output
        buffer_.append(chunk, static_cast<size_t>(got));
    }
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0 && !exit_code_) kill(static_cast<pid_t>(pid_), signal);
}

void ChildProcess::Kill() {
    Signal(SIGKILL);
}

bool ChildProcess::Ended() {
    if (exit_code_) return true;
    if (pid_ <= 0) return false;
    int status = 0;
    // waitpid gives 0 while the child runs and -1 on error; a reaped child's status can be read
    // only once, hence the cache in exit_code_.
    if (waitpid(static_cast<pid_t>(pid_), &status, WNOHANG) != pid_) return false;
    exit_code_ = ExitCodeOf(status);
    return true;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!Ended()) {
        // Checks every 5 ms; a zero timeout still checks once.
        if (pid_ <= 0 || std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return exit_code_;
}

}  // namespace zelvo::test

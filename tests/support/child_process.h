// A program run by a test: its first lines of stdout read through a pipe (or
// its output sent to files), every wait bounded, and always ended (killed if
// need be) by the time the object is gone. Started with posix_spawn, or
// CreateProcessW on Windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvo::test {

struct ChildOutput {
    std::string stdout_file;  // empty: a pipe, read with ReadLine
    std::string stderr_file;  // empty: the test's own stderr
};

// Variables added to (or replacing those of) the test's environment for the child.
using ChildEnvironment = std::vector<std::pair<std::string, std::string>>;

class ChildProcess {
public:
    // Runs argv[0] (a path, in UTF-8) with `argv`; started() tells whether that worked.
    ChildProcess(const std::vector<std::string>& argv, const ChildOutput& output = {},
                 const ChildEnvironment& environment = {});
    // Runs this test program again as the child that plays `role` (which a
    // test file gave it with ChildRole() below), with `environment` added.
    static std::unique_ptr<ChildProcess> PlayRole(const std::string& role,
                                                  const ChildEnvironment& environment = {},
                                                  const ChildOutput& output = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The child's process number, as platform::ProcessRunning takes it.
    long pid() const { return pid_; }

    // The next line of stdout without its line end; nullopt at end of output or
    // when `timeout` passes first.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

    // Sends `signal` unless the program has been reaped already. Windows sends
    // a program no signal: there it ends the program at once, as SIGKILL does,
    // with the exit code 128 + `signal`.
    void Signal(int signal);
    // Ends the program at once (SIGKILL; TerminateProcess on Windows).
    void Kill();

    // The exit code (128 + the signal's number for a program ended by a
    // signal) once the program has ended; nullopt when `timeout` passes first.
    std::optional<int> Wait(std::chrono::milliseconds timeout);

    // Whether the program has ended (reaping it if so), without waiting.
    bool Ended();

private:
    // The first whole line in buffer_ (without its CR LF or LF), taken out of it.
    std::optional<std::string> TakeLine();

    long pid_ = -1;
    std::intptr_t process_ = -1;  // Windows: the process's handle
    std::intptr_t stdout_ = -1;   // the pipe's end to read: a descriptor or a handle
    std::string buffer_;
    std::optional<int> exit_code_;
};

// Makes this program, when a test started it as the child that plays `role`
// (ChildProcess::PlayRole), run `play` and end with its return before
// any test runs. A test file calls it at namespace scope:
//     const bool kHolder = test::ChildRole("lock-holder", [] { ...; return 0; });
// `play` runs before main(), so it relies on nothing that main sets up; what
// it prints to stdout is flushed before the program ends.
bool ChildRole(const char* role, int (*play)());

}  // namespace zelvo::test

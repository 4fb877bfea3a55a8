// A program run by a test: started with posix_spawn, its first lines of
// stdout read through a pipe (or its output sent to files), every wait
// bounded, and always killed and reaped by the time the object is gone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::test {

struct ChildOutput {
    std::string stdout_file;  // empty: a pipe, read with ReadLine
    std::string stderr_file;  // empty: the test's own stderr
};

class ChildProcess {
public:
    // Runs argv[0] (a path) with `argv`; started() tells whether that worked.
    ChildProcess(const std::vector<std::string>& argv, const ChildOutput& output = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // The next line of stdout without its line end; nullopt at end of output or
    // when `timeout` passes first.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

    // Sends `signal` unless the program has been reaped already.
    void Signal(int signal);

    // The exit code (128 + the signal's number for a program ended by a
    // signal) once the program has ended; nullopt when `timeout` passes first.
    std::optional<int> Wait(std::chrono::milliseconds timeout);

    // Whether the program has ended (reaping it if so), without waiting.
    bool Ended();

private:
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    std::string buffer_;
    std::optional<int> exit_code_;
};

}  // namespace zelvo::test

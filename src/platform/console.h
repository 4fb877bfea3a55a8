// The terminal that a program without a window runs in, and the signals by
// which its user (or the system) asks it to stop: Ctrl-C, the terminal going
// away, a request to end.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::platform {

// Whether `stream` goes to a terminal, one that takes a terminal's control
// sequences (a Windows console is set so here; one that cannot be is none).
bool IsTerminal(std::FILE* stream);

// The width of the terminal that `stream` goes to, in columns; nullopt when
// it goes to none or the system does not tell.
std::optional<int> TerminalColumns(std::FILE* stream);

// The program's arguments in UTF-8, argv[0] first: on Windows taken from the
// system's UTF-16 command line (argv holds them in the narrow code page,
// which loses every character outside it); elsewhere argv as it is.
std::vector<std::string> CommandLineArguments(int argc, const char* const* argv);

// The language that the user reads, as the system says when nothing else
// does ("ja-JP", "en-US"; on Windows the user's display language), or ""
// where the system leaves that to the environment (LANG and the like).
std::string UserInterfaceLanguage();

// Text written to the console is taken as UTF-8, the program's own text, for
// as long as the program runs (where a console has a code page of its own).
void WriteUtf8ToConsole();

// Writes to a reader that went away (zelvo-fetch ... 2>&1 | head) fail
// instead of ending the program.
void KeepRunningWhenOutputCloses();

// The stop signals, caught for the whole process by one waiter. Made before
// any thread starts, so that no other thread takes them; from then on they
// only reach Wait(), and they stay caught after it goes, so that one that
// comes while the program ends does not cut its end short.
class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Waits at most `timeout` for a stop signal; true when one came.
    bool Wait(std::chrono::milliseconds timeout);

    // Ends the program as the last stop signal that came would have ended it
    // had it not been caught (its exit status says so to the shell).
    [[noreturn]] void EndAsSignalled();

private:
    int last_ = 0;
};

}  // namespace zelvo::platform

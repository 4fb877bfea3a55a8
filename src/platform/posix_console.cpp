/*
 * Console handling on POSIX: whether a stream is a terminal and how wide it is, the arguments as
 * given, and stopping by signal. StopSignals blocks SIGINT, SIGTERM and SIGHUP when it is
 * constructed, so that Wait() takes them with sigtimedwait() instead of through a handler.
 * EndAsSignalled() then ends the process by the last signal Wait() took.
 */
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cassert>
#include <ctime>

#include "platform/console.h"

namespace zelvo::platform {
namespace {

sigset_t StopSignalSet() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) != 0;
}

std::optional<int> TerminalColumns(std::FILE* stream) {
    winsize size{};
    // A failed ioctl, as on a stream that is no terminal, or a reported width of 0 gives nullopt.
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return std::nullopt;
}

std::vector<std::string> CommandLineArguments(int argc, const char* const* argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string UserInterfaceLanguage() {
    return {};
}

void WriteUtf8ToConsole() {}

void KeepRunningWhenOutputCloses() {
    ::signal(SIGPIPE, SIG_IGN);
}

// Blocked in this thread, and so in every thread it starts later, the
// signals stay pending until sigtimedwait() takes them.
StopSignals::StopSignals() {
    const sigset_t signals = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool StopSignals::Wait(std::chrono::milliseconds timeout) {
    const sigset_t signals = StopSignalSet();
    // A negative timeout polls once without waiting; for example 2500 ms becomes 2 s and 500000000
    // ns.
    const long long ms = timeout.count() < 0 ? 0 : timeout.count();
    const timespec tick{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    const int got = ::sigtimedwait(&signals, nullptr, &tick);
    // A timeout or an interruption returns -1, and last_ keeps whatever signal was taken before.
    if (got <= 0) return false;
    last_ = got;
    return true;
}

void StopSignals::EndAsSignalled() {
    // With no signal taken it ends as by SIGTERM; the default action is restored and the signal
    // unblocked so raise() ends the process, and _exit with 128 plus the number is reached only if
    // it does not.
    const int signal_number = last_ != 0 ? last_ : SIGTERM;
    ::signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);
}

}  // namespace zelvo::platform

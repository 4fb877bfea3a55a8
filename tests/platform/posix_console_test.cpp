// The terminal and the stop signals of POSIX systems: a pseudo-terminal,
// kill(), the exit status of a signal.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/console.h"

namespace zelvo::platform {
namespace {

using std::chrono::milliseconds;

// A terminal is told, and its width is the one the terminal has.
TEST(Console, TellsATerminalAndItsWidth) {
    int controller = -1;
    int terminal = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 123;
    if (::openpty(&controller, &terminal, nullptr, nullptr, &size) != 0) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    std::FILE* stream = ::fdopen(terminal, "w");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(IsTerminal(stream));
    EXPECT_EQ(TerminalColumns(stream), 123);
    std::fclose(stream);
    ::close(controller);
}

// Each stop signal reaches the waiter, also when it is sent to the process
// while another thread runs; a wait without one ends after its time.
TEST(StopSignals, EachStopSignalReachesTheWaiter) {
    StopSignals signals;
    EXPECT_FALSE(signals.Wait(milliseconds(10)));
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        std::thread other([signal_number] { ::kill(::getpid(), signal_number); });
        other.join();
        EXPECT_TRUE(signals.Wait(milliseconds(2000)));
        EXPECT_FALSE(signals.Wait(milliseconds(0)));
    }
}

// A program that ends on a stop signal ends as that signal would have ended
// it, so that the shell sees which one.
TEST(StopSignalsDeathTest, EndsAsTheSignalWould) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StopSignals signals;
            ::raise(SIGHUP);
            if (signals.Wait(milliseconds(2000))) signals.EndAsSignalled();
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGHUP), "");
}

}  // namespace
}  // namespace zelvo::platform

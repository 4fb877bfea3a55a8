/*
 * Process identity on POSIX, through getpid() and a null signal sent with kill().
 */
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"

namespace zelvo::platform {

long CurrentProcessId() {
    return static_cast<long>(::getpid());
}

bool ProcessRunning(long pid) {
    // Signal 0 only checks; a failure other than ESRCH, such as EPERM for another user's process,
    // means the process exists.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace zelvo::platform

// This program's process and the others'.
#pragma once

namespace zelvo::platform {

// This process's number, as other processes see it.
long CurrentProcessId();

// False only when no process of number `pid` runs any more (one that runs
// but is not this user's counts as running).
bool ProcessRunning(long pid);

}  // namespace zelvo::platform

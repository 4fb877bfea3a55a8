// Runs a check while a folder cannot be written, for root too.
#pragma once

#include <functional>
#include <string>

namespace zelvo::test {

struct ReadOnlyRun {
    bool ran = false;
    std::string skipped;  // why the check could not run, when it did not
    std::string failure;  // what the check returned: empty when all was well
};

// Runs `check` while `folder` refuses writes; `check` must not use the test
// framework's assertions (it may run in a child process). On Linux other
// users get the folder's mode set to 0555 and `check` runs in this process.
// Root, whom modes do not stop, gets a child process with a mount namespace
// of its own in which the folder is a read-only bind mount; `check` runs
// there and its text comes back through a pipe. Skipped when root cannot
// make such a namespace. On Windows the folder's access list denies new files
// to everyone while `check` runs here; skipped where the system does not keep
// to it (wine).
ReadOnlyRun RunWithReadOnlyFolder(const std::string& folder,
                                  const std::function<std::string()>& check);

}  // namespace zelvo::test

/*
 * Runs a check while a folder cannot be written. Root ignores mode bits, so as root a forked child
 * remounts the folder read-only in a mount namespace of its own and returns the check's report
 * through a pipe; anyone else gets mode 0555 on the folder around an in-process check.
 */
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/read_only_folder.h"

namespace zelvo::test {
namespace {

// The child's exit code when the namespace or mounts cannot be made.
constexpr int kNoNamespace = 77;

// In the child: the folder becomes read-only for this mount namespace only.
bool MakeReadOnlyHere(const std::string& folder) {
    // Private mounts keep the read-only remount from spreading outside this namespace; the self
    // bind mount gives the folder a mount of its own to remount.
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
               0;
}

ReadOnlyRun RunAsRoot(const std::string& folder, const std::function<std::string()>& check) {
    ReadOnlyRun run;
    int fds[2];
    if (::pipe(fds) != 0) {
        run.skipped = "no pipe";
        return run;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // _exit skips atexit handlers and stdio flushing that belong to the parent's copy of the
        // program.
        if (!MakeReadOnlyHere(folder)) ::_exit(kNoNamespace);
        const std::string failure = check();
        const ssize_t written = ::write(fds[1], failure.data(), failure.size());
        ::_exit(written == static_cast<ssize_t>(failure.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    // Reading ends when the child exits, as the parent has closed its own write end; if fork
    // failed, it ends at once and the pid check below reports it.
    std::string failure;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) failure.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        run.failure = "the child process did not end normally";
        return run;
    }
    if (WEXITSTATUS(status) == kNoNamespace) {
        run.skipped = "running as root, but no mount namespace can be made here (unshare -m)";
        return run;
    }
    run.ran = true;
    run.failure = WEXITSTATUS(status) == 0 ? failure : "the child could not report";
    return run;
}

}  // namespace

ReadOnlyRun RunWithReadOnlyFolder(const std::string& folder,
                                  const std::function<std::string()>& check) {
    if (::geteuid() == 0) return RunAsRoot(folder, check);
    ReadOnlyRun run;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || ::chmod(folder.c_str(), 0555) != 0) {
        run.skipped = "the folder's mode cannot be changed";
        return run;
    }
    run.ran = true;
    run.failure = check();
    ::chmod(folder.c_str(), st.st_mode & 07777);
    return run;
}

}  // namespace zelvo::test

/*
 * Lowers this process's soft RLIMIT_FSIZE for the object's life and then restores the old soft
 * value, keeping the hard limit unchanged both times.
 */
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>

#include "support/full_disk.h"

namespace zelvo::test {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    // A write past the limit fails instead of raising SIGXFSZ.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0) {
        why_not_ = "getrlimit failed";
        return;
    }
    rlimit limit = old;
    // setrlimit fails when `bytes` is above the hard limit and the process may not raise it.
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        why_not_ = "setrlimit failed";
        return;
    }
    old_limit_ = old.rlim_cur;
    active_ = true;
}

FileSizeLimit::~FileSizeLimit() {
    if (!active_) return;
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = old_limit_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

int DiskQuotaError() {
    return EDQUOT;
}

}  // namespace zelvo::test

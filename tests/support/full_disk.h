// A disk that fills up, played for the tests of what a failed write keeps.
#pragma once

#include <cstdint>
#include <string>

namespace zelvo::test {

// While this object lives, no file that this process writes may grow past
// `bytes`: a write beyond that fails (EFBIG) as on a full disk, and the
// program goes on. Where the system has no such limit (Windows), active() is
// false and why_not() says so.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return active_; }
    const std::string& why_not() const { return why_not_; }

private:
    bool active_ = false;
    std::string why_not_;
    std::uint64_t old_limit_ = 0;
};

// The error number of a write over the user's disk quota here: EDQUOT; on
// Windows, whose C library has none, what the platform makes of the system's
// quota error.
int DiskQuotaError();

}  // namespace zelvo::test

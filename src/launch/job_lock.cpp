#include "launch/job_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace zelvo {
namespace {

enum class FileLockResult { kTaken, kBusy, kFailed };

// The system's side, in one place: opens (making it when missing) `path` and
// takes an exclusive lock on it without waiting. The lock belongs to this
// open file, so a second one in the same process is refused too, and the
// system drops it when the file is closed or the process ends. A lock file
// that its holder removed while this one waited for it is not the file at
// `path` any more: then the lock is taken again on the file now there.
FileLockResult LockFile(const std::string& path, int& fd, int& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = errno;
            return FileLockResult::kFailed;
        }
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            error = errno;
            ::close(fd);
            fd = -1;
            return error == EWOULDBLOCK ? FileLockResult::kBusy : FileLockResult::kFailed;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            return FileLockResult::kTaken;
        }
        ::close(fd);
    }
    fd = -1;
    error = EAGAIN;
    return FileLockResult::kFailed;
}

// Removes the lock file while still holding its lock, then drops the lock.
void UnlockFile(const std::string& path, int fd) {
    ::unlink(path.c_str());
    ::close(fd);
}

}  // namespace

std::string JobLockPath(const std::string& csv_path) {
    return csv_path + ".lock";
}

JobLock JobLock::Take(const std::string& csv_path) {
    JobLock lock;
    lock.path_ = JobLockPath(csv_path);
    int error = 0;
    switch (LockFile(lock.path_, lock.fd_, error)) {
        case FileLockResult::kTaken:
            lock.state_ = State::kTaken;
            break;
        case FileLockResult::kBusy:
            lock.state_ = State::kBusy;
            break;
        case FileLockResult::kFailed:
            lock.state_ = State::kFailed;
            lock.reason_ = std::generic_category().message(error);
            break;
    }
    return lock;
}

JobLock::~JobLock() {
    Release();
}

JobLock::JobLock(JobLock&& other) noexcept
    : state_(other.state_),
      fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      reason_(std::move(other.reason_)) {
    other.state_ = State::kNone;
}

JobLock& JobLock::operator=(JobLock&& other) noexcept {
    if (this != &other) {
        Release();
        state_ = std::exchange(other.state_, State::kNone);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        reason_ = std::move(other.reason_);
    }
    return *this;
}

void JobLock::Release() {
    if (fd_ >= 0) UnlockFile(path_, fd_);
    fd_ = -1;
    if (state_ == State::kTaken) state_ = State::kNone;
}

}  // namespace zelvo

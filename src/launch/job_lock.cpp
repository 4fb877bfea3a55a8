/*
 * Wraps one no-wait try of platform::FileLock on JobLockPath(csv_path) in a JobLock that records
 * the outcome as a State, plus the system's text when the lock file failed. Moves hand the lock
 * over and leave the source in kNone. Release and the destructor drop the lock but keep a kBusy or
 * kFailed state readable.
 */
#include "launch/job_lock.h"

#include <utility>

#include "platform/files.h"

namespace zelvo {

std::string JobLockPath(const std::string& csv_path) {
    return csv_path + ".lock";
}

JobLock JobLock::Take(const std::string& csv_path) {
    JobLock lock;
    lock.path_ = JobLockPath(csv_path);
    int error = 0;
    platform::FileLock::Result result = platform::FileLock::Result::kFailed;
    lock.file_lock_ = platform::FileLock::Take(lock.path_, result, error);
    switch (result) {
        case platform::FileLock::Result::kTaken:
            lock.state_ = State::kTaken;
            break;
        case platform::FileLock::Result::kBusy:
            lock.state_ = State::kBusy;
            break;
        case platform::FileLock::Result::kFailed:
            lock.state_ = State::kFailed;
            // Only kFailed carries a reason; kBusy leaves Reason() empty.
            lock.reason_ = platform::SystemErrorText(error);
            break;
    }
    return lock;
}

JobLock::~JobLock() {
    Release();
}

JobLock::JobLock(JobLock&& other) noexcept
    : state_(other.state_),
      file_lock_(std::move(other.file_lock_)),
      path_(std::move(other.path_)),
      reason_(std::move(other.reason_)) {
    // The source must not still report Taken once its lock has moved here.
    other.state_ = State::kNone;
}

JobLock& JobLock::operator=(JobLock&& other) noexcept {
    if (this != &other) {
        // Drops the lock this object already holds before it takes over other's lock.
        Release();
        state_ = std::exchange(other.state_, State::kNone);
        file_lock_ = std::move(other.file_lock_);
        path_ = std::move(other.path_);
        reason_ = std::move(other.reason_);
    }
    return *this;
}

void JobLock::Release() {
    file_lock_.Release();
    // Only kTaken returns to kNone, so after a release a caller can still tell that the job was
    // refused as busy or failed.
    if (state_ == State::kTaken) state_ = State::kNone;
}

}  // namespace zelvo

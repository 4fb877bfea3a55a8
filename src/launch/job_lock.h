// One job at a time on one CSV file: whoever runs a job on FILE (zelvo-fetch
// or the window, a new job or a resume) holds the lock of FILE.lock for the
// job's whole life. The system drops the lock when the process ends, killed
// or not, so a FILE.lock that a killed job left behind stops nothing.
#pragma once

#include <string>

#include "platform/files.h"

namespace zelvo {

// csv_path + ".lock": the file whose lock stands for the job on csv_path.
std::string JobLockPath(const std::string& csv_path);

class JobLock {
public:
    enum class State {
        kNone,    // not tried, or released
        kTaken,   // this process runs the job on the file
        kBusy,    // another job (another process, or another lock here) holds it
        kFailed,  // the lock file could not be made: Reason() says why
    };

    // Tries once, without waiting.
    static JobLock Take(const std::string& csv_path);

    JobLock() = default;
    // Releases the lock, removing the lock file first.
    ~JobLock();
    JobLock(JobLock&& other) noexcept;
    JobLock& operator=(JobLock&& other) noexcept;
    JobLock(const JobLock&) = delete;
    JobLock& operator=(const JobLock&) = delete;

    State state() const { return state_; }
    bool Taken() const { return state_ == State::kTaken; }
    // The system's reason when kFailed.
    const std::string& Reason() const { return reason_; }
    // The lock file.
    const std::string& path() const { return path_; }

    void Release();

private:
    State state_ = State::kNone;
    platform::FileLock file_lock_;
    std::string path_;
    std::string reason_;
};

}  // namespace zelvo

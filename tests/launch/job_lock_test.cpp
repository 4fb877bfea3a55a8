#include "launch/job_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace zelvo {
namespace {

// One job on a file at a time: a second lock is refused while the first is
// held, also within one process (each window or program holds its own), and
// can be taken once it is released; nothing is left beside the file.
TEST(JobLock, OneJobOnAFileAtATime) {
    test::TempDir dir;
    const std::string csv = dir.File("out.csv");
    JobLock first = JobLock::Take(csv);
    ASSERT_EQ(first.state(), JobLock::State::kTaken) << first.Reason();
    EXPECT_EQ(first.path(), csv + ".lock");
    EXPECT_TRUE(std::filesystem::exists(csv + ".lock"));
    EXPECT_EQ(JobLock::Take(csv).state(), JobLock::State::kBusy);
    EXPECT_EQ(JobLock::Take(dir.File("other.csv")).state(), JobLock::State::kTaken);

    JobLock moved = std::move(first);
    EXPECT_EQ(JobLock::Take(csv).state(), JobLock::State::kBusy);
    moved.Release();
    EXPECT_FALSE(std::filesystem::exists(csv + ".lock"));
    {
        const JobLock again = JobLock::Take(csv);
        EXPECT_EQ(again.state(), JobLock::State::kTaken);
    }
    EXPECT_FALSE(std::filesystem::exists(csv + ".lock"));
}

// A lock file that a killed job left behind stops nothing; a lock held by a
// process that is killed is dropped by the system.
TEST(JobLock, IsDroppedWhenItsProcessDies) {
    test::TempDir dir;
    const std::string csv = dir.File("out.csv");
    test::WriteFileBytes(csv + ".lock", "");
    {
        const JobLock stale = JobLock::Take(csv);
        EXPECT_EQ(stale.state(), JobLock::State::kTaken);
    }
    EXPECT_FALSE(std::filesystem::exists(csv + ".lock"));

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const JobLock held = JobLock::Take(csv);
        const char state = held.Taken() ? 'y' : 'n';
        (void)!::write(ready[1], &state, 1);
        ::pause();
        ::_exit(0);
    }
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(state, 'y');
    EXPECT_EQ(JobLock::Take(csv).state(), JobLock::State::kBusy);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(std::filesystem::exists(csv + ".lock"));  // left behind, not held
    EXPECT_EQ(JobLock::Take(csv).state(), JobLock::State::kTaken);
}

// A lock file that cannot be made says why.
TEST(JobLock, ThatCannotBeMadeSaysWhy) {
    test::TempDir dir;
    const JobLock missing = JobLock::Take(dir.File("no-such-folder/out.csv"));
    EXPECT_EQ(missing.state(), JobLock::State::kFailed);
    EXPECT_EQ(missing.Reason(), "No such file or directory");
    std::filesystem::create_directories(dir.File("out.csv.lock"));
    EXPECT_EQ(JobLock::Take(dir.File("out.csv")).state(), JobLock::State::kFailed);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("out.csv.lock")));
}

}  // namespace
}  // namespace zelvo

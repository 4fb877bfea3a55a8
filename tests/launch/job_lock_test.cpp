#include "launch/job_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

// A child that takes the lock on the CSV file named in its environment, says
// whether it has it, and holds it until it is killed (a minute at most).
const bool kHoldsALock = test::ChildRole("holds-a-lock", [] {
    const char* csv = std::getenv("ZELVO_TEST_LOCKED_CSV");
    const JobLock held = JobLock::Take(csv != nullptr ? csv : "");
    std::puts(held.Taken() ? "taken" : "not taken");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
});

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

    const auto holder =
        test::ChildProcess::PlayRole("holds-a-lock", {{"ZELVO_TEST_LOCKED_CSV", csv}});
    EXPECT_EQ(holder->ReadLine(std::chrono::seconds(30)), "taken");
    EXPECT_EQ(JobLock::Take(csv).state(), JobLock::State::kBusy);
    holder->Kill();
    ASSERT_TRUE(holder->Wait(std::chrono::seconds(30)).has_value());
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

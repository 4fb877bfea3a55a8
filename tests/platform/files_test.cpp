#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace zelvo::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A replace gives the target the new bytes in one step, whether or not a file
// had its name; the source name is gone. A source that is missing fails with
// its reason and leaves the target as it was.
TEST(ReplaceFile, ReplacesAnExistingFileOrMakesTheName) {
    for (const bool target_exists : {true, false}) {
        SCOPED_TRACE(target_exists ? "over an existing file" : "no file of that name");
        TempDir dir;
        const std::string from = dir.File("out.csv.part");
        const std::string to = dir.File("out.csv");
        WriteFileBytes(from, "new\r\n");
        if (target_exists) WriteFileBytes(to, "old and longer\r\n");
        int error = 0;
        ASSERT_TRUE(ReplaceFile(from, to, error)) << SystemErrorText(error);
        EXPECT_EQ(ReadFileBytes(to), "new\r\n");
        EXPECT_FALSE(fs::exists(from));
    }
    TempDir dir;
    WriteFileBytes(dir.File("kept"), "kept");
    int error = 0;
    EXPECT_FALSE(ReplaceFile(dir.File("missing"), dir.File("kept"), error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(ReadFileBytes(dir.File("kept")), "kept");
}

void Ignore(int) {}

// Every byte arrives, in order, when the system takes a write in pieces: a
// slow reader on a pipe and a timer whose signal interrupts the writes.
TEST(File, WriteAllWritesEveryByteThroughShortAndInterruptedWrites) {
    TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string bytes(4 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);

    // Without SA_RESTART, so that the signal cuts a write short.
    struct sigaction action {};
    action.sa_handler = &Ignore;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &before), 0);

    std::string received;
    std::thread reader([&] {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);  // the writer takes the signals
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        char chunk[1000];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            received.append(chunk, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        ::close(fd);
    });

    int error = 0;
    File file = File::Open(fifo, File::Access::kWriteExisting, error);  // waits for the reader
    ASSERT_TRUE(file.IsOpen()) << SystemErrorText(error);
    const itimerval every_ms{{0, 1000}, {0, 1000}};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every_ms, nullptr), 0);
    const bool written = file.WriteAll(bytes, error);
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    EXPECT_TRUE(written) << SystemErrorText(error);
    EXPECT_TRUE(file.Close(error));
    reader.join();
    ::sigaction(SIGALRM, &before, nullptr);
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes);
}

// A full disk is a failure with the system's reason, never a success.
TEST(File, WriteAllReportsAFullDisk) {
    int error = 0;
    File file = File::Open("/dev/full", File::Access::kWriteExisting, error);
    if (!file.IsOpen()) GTEST_SKIP() << "no /dev/full here";
    EXPECT_FALSE(file.WriteAll("a line\r\n", error));
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(SystemErrorText(error), "No space left on device");
}

// Cutting a file back goes on writing at the cut; a file read whole comes back
// whole, also when it is larger than the first buffer.
TEST(File, CutToAndReadAll) {
    TempDir dir;
    const std::string path = dir.File("out.csv");
    int error = 0;
    File file = File::Open(path, File::Access::kWriteNew, error);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.WriteAll("header\r\nline 1\r\nhalf a li", error));
    ASSERT_TRUE(file.CutTo(16, error));
    ASSERT_TRUE(file.WriteAll("line 2\r\n", error));
    ASSERT_TRUE(file.Sync(error));
    ASSERT_TRUE(file.Close(error));
    EXPECT_EQ(ReadFileBytes(path), "header\r\nline 1\r\nline 2\r\n");

    const std::string big(200 * 1024 + 3, 'x');
    WriteFileBytes(path, big);
    File again = File::Open(path, File::Access::kRead, error);
    std::string read = "before:";
    ASSERT_TRUE(again.ReadAll(read, error));
    EXPECT_EQ(read, "before:" + big);
}

// What must not write through a link refuses one and leaves its target alone.
TEST(File, RefusesASymbolicLinkWhereAskedTo) {
    TempDir dir;
    WriteFileBytes(dir.File("target"), "target");
    fs::create_symlink(dir.File("target"), dir.File("link"));
    int error = 0;
    EXPECT_FALSE(
        File::Open(dir.File("link"), File::Access::kWriteExisting, error, File::Links::kRefuse)
            .IsOpen());
    EXPECT_EQ(error, ELOOP);
    error = 0;
    EXPECT_EQ(OpenWriteStream(dir.File("link"), error), nullptr);
    EXPECT_EQ(error, ELOOP);
    EXPECT_EQ(ReadFileBytes(dir.File("target")), "target");
}

// Files of a unique name: a new name each time, this user's alone, and the
// template shows the name made.
TEST(File, CreateUniqueMakesANewPrivateFileEachTime) {
    TempDir dir;
    std::string first = dir.File("page-XXXXXX");
    std::string second = first;
    int error = 0;
    File a = File::CreateUnique(first, error);
    File b = File::CreateUnique(second, error);
    ASSERT_TRUE(a.IsOpen() && b.IsOpen()) << SystemErrorText(error);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find("XXXXXX"), std::string::npos);
    EXPECT_TRUE(fs::exists(first) && fs::exists(second));
    EXPECT_EQ(fs::status(first).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    std::string in_missing_folder = dir.File("no/page-XXXXXX");
    EXPECT_FALSE(File::CreateUnique(in_missing_folder, error).IsOpen());
    EXPECT_EQ(error, ENOENT);
}

// The bytes are there for this process by the file's name, nothing is left in
// the folder even while they are, and the name is gone with the object.
TEST(ScratchFile, HoldsItsBytesAndLeavesNothingBehind) {
    TempDir dir;
    const char* before = std::getenv("TMPDIR");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    std::optional<ScratchFile> scratch = ScratchFile::Create("-----BEGIN CERTIFICATE-----\n");
    if (before != nullptr) {
        ::setenv("TMPDIR", kept.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    ASSERT_TRUE(scratch.has_value());
    const std::string path = scratch->path();
    EXPECT_EQ(ReadFileBytes(path), "-----BEGIN CERTIFICATE-----\n");
    EXPECT_TRUE(fs::is_empty(dir.path()));
    ScratchFile moved = std::move(*scratch);
    scratch.reset();
    EXPECT_EQ(ReadFileBytes(moved.path()), "-----BEGIN CERTIFICATE-----\n");
    { const ScratchFile gone = std::move(moved); }
    int error = 0;
    EXPECT_FALSE(File::Open(path, File::Access::kRead, error).IsOpen());
}

// One holder at a time, also within one process; a released lock leaves no
// file; a lock file that cannot be made is a failure with its reason.
TEST(FileLock, OneHolderAtATime) {
    TempDir dir;
    const std::string path = dir.File("out.csv.lock");
    FileLock::Result result = FileLock::Result::kFailed;
    int error = 0;
    FileLock held = FileLock::Take(path, result, error);
    ASSERT_EQ(result, FileLock::Result::kTaken) << SystemErrorText(error);
    EXPECT_TRUE(held.Held());
    EXPECT_FALSE(FileLock::Take(path, result, error).Held());
    EXPECT_EQ(result, FileLock::Result::kBusy);

    FileLock moved = std::move(held);
    EXPECT_FALSE(held.Held());
    FileLock::Take(path, result, error);
    EXPECT_EQ(result, FileLock::Result::kBusy);
    moved.Release();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(FileLock::Take(path, result, error).Held());
    EXPECT_EQ(result, FileLock::Result::kTaken);

    FileLock::Take(dir.File("no/out.csv.lock"), result, error);
    EXPECT_EQ(result, FileLock::Result::kFailed);
    EXPECT_EQ(error, ENOENT);
    fs::create_symlink(dir.File("elsewhere"), dir.File("linked.lock"));
    FileLock::Take(dir.File("linked.lock"), result, error);
    EXPECT_EQ(result, FileLock::Result::kFailed);
    EXPECT_FALSE(fs::exists(dir.File("elsewhere")));
}

// This process runs; one that has ended and been reaped does not; one that
// runs under another user (process 1) counts as running.
TEST(Process, RunningTellsAnEndedProcessFromALiveOne) {
    EXPECT_TRUE(ProcessRunning(CurrentProcessId()));
    EXPECT_EQ(CurrentProcessId(), static_cast<long>(::getpid()));
    EXPECT_TRUE(ProcessRunning(1));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(ProcessRunning(child));
}

}  // namespace
}  // namespace zelvo::platform

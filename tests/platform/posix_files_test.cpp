// What only POSIX systems have: a pipe that takes writes in pieces, signals
// that cut them short, /dev/full, file modes, fork().
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace zelvo::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;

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

// Files of a unique name are this user's alone.
TEST(File, CreateUniqueMakesAPrivateFile) {
    TempDir dir;
    std::string path = dir.File("page-XXXXXX");
    int error = 0;
    ASSERT_TRUE(File::CreateUnique(path, error).IsOpen()) << SystemErrorText(error);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Nothing is left in the folder even while the bytes are there.
TEST(ScratchFile, LeavesNothingInItsFolder) {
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
    EXPECT_EQ(ReadFileBytes(scratch->path()), "-----BEGIN CERTIFICATE-----\n");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// One that has ended and been reaped does not run; one that runs under
// another user (process 1) counts as running.
TEST(Process, RunningTellsAnEndedProcessFromALiveOne) {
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

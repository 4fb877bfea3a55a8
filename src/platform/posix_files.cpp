/*
 * File access on POSIX through plain descriptors. File owns one descriptor stored in an integer
 * handle and closes it on destruction or move-assignment; failures come back as errno values
 * through an int& that is left untouched on success. ScratchFile writes bytes to a unique file
 * under TMPDIR or /tmp, unlinks it at once and names it through /proc/self/fd. FileLock takes an
 * exclusive flock on a lock file and keeps it only if the locked descriptor is still the file at
 * the path, so a holder removing the file in Release() cannot leave another taker locking a file
 * that no longer has that name.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "platform/process.h"

namespace zelvo::platform {
namespace {

int Descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

std::string SystemErrorText(int error_number) {
    return std::generic_category().message(error_number);
}

File File::Open(const std::string& path, Access access, int& error, Links links, Sharing sharing) {
    // O_CLOEXEC keeps the descriptor from passing into programs started through exec.
    int flags = O_CLOEXEC;
    switch (access) {
        case Access::kRead:
            flags |= O_RDONLY;
            break;
        case Access::kWriteNew:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case Access::kWriteExisting:
            flags |= O_WRONLY;
            break;
    }
    if (links == Links::kRefuse) flags |= O_NOFOLLOW;
    // The mode matters only when O_CREAT makes the file, and the process umask still applies to
    // it.
    const mode_t mode = sharing == Sharing::kOwnerWrites ? 0644 : 0666;
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0) {
        error = errno;
        return File();
    }
    return File(fd);
}

File File::CreateUnique(std::string& path_template, int& error) {
    // mkostemp replaces the trailing XXXXXX of path_template in place, so the caller's string ends
    // up holding the name actually made.
    const int fd = ::mkostemp(path_template.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return File();
    }
    return File(fd);
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

File& File::operator=(File&& other) noexcept {
    // Guarded against self-move, which would otherwise close the descriptor it keeps.
    if (this != &other) {
        if (IsOpen()) ::close(Descriptor(handle_));
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

File::~File() {
    if (IsOpen()) ::close(Descriptor(handle_));
}

bool File::ReadAll(std::string& out, int& error) {
    const int fd = Descriptor(handle_);
    // A regular file is read into a buffer of its size, one byte more, so
    // that its end shows without growing.
    struct stat st {};
    // Only a nonempty regular file gives a size to trust; pipes, terminals and files reporting 0
    // start at 64 KiB and double as needed. For example a 100-byte file gets 101 bytes, and the
    // read of 100 followed by a read of 0 ends it with no resize.
    const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    const size_t start = out.size();
    out.resize(start + (sized ? static_cast<size_t>(st.st_size) + 1 : 64 * 1024));
    size_t used = start;
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2);  // the file grew, or size unknown
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            // EINTR retries the read; any other failure leaves what was read so far in out,
            // trimmed to used.
            if (errno == EINTR) continue;
            error = errno;
            out.resize(used);
            return false;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    // Trims the spare byte and unused growth; bytes already in out before start are kept, so the
    // read appends.
    out.resize(used);
    return true;
}

bool File::WriteAll(std::string_view bytes, int& error) {
    const int fd = Descriptor(handle_);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        // A write of 0 bytes fails with error 0 so that the loop cannot spin without progress.
        if (n == 0) {
            error = 0;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool File::CutTo(std::uint64_t size, int& error) {
    const int fd = Descriptor(handle_);
    // ftruncate does not move the offset, so lseek puts it at the new end and the next write
    // continues there instead of leaving a gap.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        ::lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0) {
        error = errno;
        return false;
    }
    return true;
}

bool File::Sync(int& error) {
    if (::fsync(Descriptor(handle_)) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool File::Close(int& error) {
    if (!IsOpen()) return true;
    // The handle is cleared before close, so even a failing close leaves this File closed and the
    // descriptor is never closed twice.
    const int rc = ::close(Descriptor(std::exchange(handle_, kNone)));
    if (rc != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool RenameReplacing(const std::string& from, const std::string& to, int& error) {
    // rename() replaces the target in one step.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool RemoveFile(const std::string& path) {
    // A file that is already gone counts as removed.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::FILE* OpenWriteStream(const std::string& path, int& error) {
    // A final symbolic link is always refused, and an existing file is truncated.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    // errno is saved before the descriptor is closed, so error holds fdopen's failure.
    if (file == nullptr) {
        error = errno;
        ::close(fd);
    }
    return file;
}

bool CanRead(const std::string& path) {
    // access() checks with the process's real user and group, not the effective ones.
    return ::access(path.c_str(), R_OK) == 0;
}

bool FolderTakesNewFiles(const std::string& folder, int& error) {
    // Both write and search permission on the folder are needed to create a file in it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = errno;
        return false;
    }
    return true;
}

std::optional<ScratchFile> ScratchFile::Create(std::string_view bytes) {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR counts only when absolute; the process id and the six characters mkostemp fills in
    // make the name.
    std::string path = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/zelvo-ca-" +
                       std::to_string(CurrentProcessId()) + "-XXXXXX";
    int error = 0;
    File file = File::CreateUnique(path, error);
    if (!file.IsOpen()) return std::nullopt;
    const bool written = file.WriteAll(bytes, error);
    // Gone from the folder at once; the bytes are read through this
    // program's descriptor.
    ::unlink(path.c_str());
    // The name is unlinked whether or not the write succeeded, so a failure leaves no file behind.
    if (!written) return std::nullopt;
    ScratchFile scratch;
    // The /proc path stays valid only while file_ keeps the descriptor open; the file's content
    // disappears with it.
    scratch.path_ = "/proc/self/fd/" + std::to_string(Descriptor(file.handle_));
    scratch.file_ = std::move(file);
    return scratch;
}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
    if (this != &other) {
        file_ = std::move(other.file_);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

ScratchFile::~ScratchFile() = default;

FileLock FileLock::Take(const std::string& path, Result& result, int& error) {
    FileLock lock;
    // Each attempt is lost only when the file at path was removed or replaced between this open
    // and the lock, and after 100 such losses it gives up with EAGAIN.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = errno;
            result = Result::kFailed;
            return lock;
        }
        int locked;
        do {
            // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK, reported as kBusy
            // instead of waiting.
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            error = errno;
            ::close(fd);
            result = error == EWOULDBLOCK ? Result::kBusy : Result::kFailed;
            return lock;
        }
        struct stat opened {};
        struct stat named {};
        // lstat and the device and inode comparison confirm the locked file is still the one named
        // by path; if a holder unlinked it after this open, the descriptor is dropped and the path
        // opened afresh.
        if (::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            lock.file_ = File(fd);
            lock.path_ = path;
            result = Result::kTaken;
            return lock;
        }
        ::close(fd);
    }
    error = EAGAIN;
    result = Result::kFailed;
    return lock;
}

void FileLock::Release() {
    if (!file_.IsOpen()) return;
    ::unlink(path_.c_str());
    int ignored = 0;
    file_.Close(ignored);
}

}  // namespace zelvo::platform

// Files as the operating system keeps them: opening, writing whole, replacing
// one file by another, files of a unique name, a lock, the system's words for
// a failure. Errors are error numbers of the C library's set (ENOENT,
// ENOSPC...), whatever the system, so that callers can tell them apart.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::platform {

// The system's reason for error number `error_number` ("No space left on device").
std::string SystemErrorText(int error_number);

class File {
public:
    enum class Access {
        kRead,           // an existing file, to read
        kWriteNew,       // to write: made when missing, emptied when present
        kWriteExisting,  // to write: must exist, kept as it is
    };
    // Whether a symbolic link at the path is followed or refused (ELOOP).
    enum class Links { kFollow, kRefuse };
    // Who may write a file made new (the user's own settings may be shared
    // with the group when the system's defaults say so).
    enum class Sharing { kOwnerWrites, kDefault };

    File() = default;
    // Opens `path`; a file that is not open, with `error` set, when it cannot.
    static File Open(const std::string& path, Access access, int& error,
                     Links links = Links::kFollow, Sharing sharing = Sharing::kOwnerWrites);
    // A new file named `path_template` with its last six characters (which
    // must be "XXXXXX") replaced so that no file had that name before; made
    // here, exclusively, never through a link, readable and writable by this
    // user alone (on Windows: as the folder's access list lets, which in the
    // user's own folders is the user alone). `path_template` then holds the name.
    static File CreateUnique(std::string& path_template, int& error);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // Closes the file (its error, if any, lost: Close() tells it).
    ~File();

    bool IsOpen() const { return handle_ != kNone; }

    // The rest of the file, appended to `out`.
    bool ReadAll(std::string& out, int& error);
    // Every byte of `bytes`, however many calls the system needs. On false
    // `error` is the reason, or 0 when the system took no byte without one.
    bool WriteAll(std::string_view bytes, int& error);
    // Cuts the file to `size` bytes and goes on writing there.
    bool CutTo(std::uint64_t size, int& error);
    // Flushes what was written to the disk.
    bool Sync(int& error);
    // Closes the file; false, with the reason, when the system reports a
    // failure of a write it had taken.
    bool Close(int& error);

private:
    friend class ScratchFile;
    friend class FileLock;
    static constexpr std::intptr_t kNone = -1;
    explicit File(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = kNone;
};

// The whole content of the file at `path`, appended to `bytes`; false, with
// `error`, when it cannot be opened or read (a folder in its place included).
inline bool ReadFile(const std::string& path, std::string& bytes, int& error) {
    File file = File::Open(path, File::Access::kRead, error);
    return file.IsOpen() && file.ReadAll(bytes, error);
}

// Makes (or empties) the file at `path` and writes `bytes` into it, closed
// before it returns; false, with `error`, when any step fails.
inline bool WriteFile(const std::string& path, std::string_view bytes, int& error) {
    File file = File::Open(path, File::Access::kWriteNew, error);
    return file.IsOpen() && file.WriteAll(bytes, error) && file.Close(error);
}

// Gives `from` the name `to`, in one step, replacing a file that has that
// name (on every system). Not named ReplaceFile: Windows' headers make that
// name a macro.
bool RenameReplacing(const std::string& from, const std::string& to, int& error);

// Removes the file (a missing file is no failure).
bool RemoveFile(const std::string& path);

// Opens `path` for writing as a C stream: made when missing, emptied when
// present, never through a symbolic link. nullptr, with `error`, when it cannot.
std::FILE* OpenWriteStream(const std::string& path, int& error);

// Whether this user may read the file.
bool CanRead(const std::string& path);

// Whether this user may make files in `folder`; false with the reason when not.
bool FolderTakesNewFiles(const std::string& folder, int& error);

// Bytes handed to a library that reads them from a file by its name, for as
// long as this object lives. Where the system allows, the file is gone from
// its folder at once, so that a program that is killed leaves nothing behind.
class ScratchFile {
public:
    // nullopt when no such file could be made and written whole.
    static std::optional<ScratchFile> Create(std::string_view bytes);

    ScratchFile(ScratchFile&& other) noexcept;
    ScratchFile& operator=(ScratchFile&& other) noexcept;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile();

    // The name under which this process reads the bytes.
    const std::string& path() const { return path_; }

private:
    ScratchFile() = default;
    File file_;
    std::string path_;
};

// An exclusive lock on a file, held while this object lives: the system
// drops it when the process ends, killed or not.
class FileLock {
public:
    enum class Result {
        kTaken,
        kBusy,    // another holds it (another process, or another lock here)
        kFailed,  // the lock file could not be made or locked: `error` says why
    };

    FileLock() = default;
    // Opens `path` (made when missing, never through a link) and locks it
    // without waiting. A lock file that its holder removed while this one
    // waited is not the file at `path` any more: then the lock is taken again
    // on the file now there.
    static FileLock Take(const std::string& path, Result& result, int& error);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    bool Held() const { return file_.IsOpen(); }
    // Removes the lock file while still holding its lock, then drops the lock.
    void Release();

private:
    File file_;
    std::string path_;
};

}  // namespace zelvo::platform

// rand_s, for the names of files of a unique name.
#define _CRT_RAND_S
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/win32_system.h"

namespace zelvo::platform {
namespace {

using win32::LastErrorFor;
using win32::SystemPath;

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t Stored(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

// Others may read, write, rename and remove a file while it is open here, as
// on other systems; a file open here never keeps a replace from happening.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One read or write at most this long, whatever the system's DWORD allows.
constexpr DWORD kChunk = 1u << 30;

bool IsLink(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handle, &info) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens `path` (a wide system path) so; INVALID_HANDLE_VALUE, with `error`,
// when it cannot. A link refused is ELOOP.
HANDLE OpenHandle(const std::wstring& path, DWORD access, DWORD disposition, bool refuse_links,
                  int& error) {
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (refuse_links ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE handle =
        ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = LastErrorFor(path);
        return handle;
    }
    if (refuse_links && IsLink(handle)) {
        ::CloseHandle(handle);
        error = ELOOP;
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

bool Truncate(HANDLE handle, std::uint64_t size, int& error) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
        error = win32::ErrorNumber(::GetLastError());
        return false;
    }
    return true;
}

// To write, made when missing, emptied when present (only once it is known
// not to be a link, where links are refused).
HANDLE OpenWriteNew(const std::wstring& path, bool refuse_links, int& error) {
    HANDLE handle = OpenHandle(path, GENERIC_WRITE, OPEN_ALWAYS, refuse_links, error);
    if (handle != INVALID_HANDLE_VALUE && !Truncate(handle, 0, error)) {
        ::CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// Six characters of a file name, different each time.
void FillUniqueName(char* six) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int i = 0; i < 6; ++i) {
        unsigned int random = 0;
        rand_s(&random);
        six[i] = kLetters[random % (sizeof kLetters - 1)];
    }
}

// A new file of a unique name made from `path_template`, opened for reading
// and writing; INVALID_HANDLE_VALUE, with `error`, when it cannot be made.
HANDLE CreateUniqueHandle(std::string& path_template, DWORD flags, int& error) {
    constexpr std::string_view kMark = "XXXXXX";
    if (path_template.size() < kMark.size() ||
        path_template.compare(path_template.size() - kMark.size(), kMark.size(), kMark) != 0) {
        error = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    char* six = path_template.data() + path_template.size() - kMark.size();
    for (int attempt = 0; attempt < 100; ++attempt) {
        FillUniqueName(six);
        const std::wstring path = SystemPath(path_template);
        // CREATE_NEW never opens what is there, a link included.
        HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                      nullptr, CREATE_NEW, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        error = LastErrorFor(path);
        // A file or a folder of that name: another name.
        if (error != EEXIST && error != EISDIR) break;
    }
    std::memcpy(six, kMark.data(), kMark.size());
    return INVALID_HANDLE_VALUE;
}

}  // namespace

std::string SystemErrorText(int error_number) {
    // The texts of the other systems' C library, so that a message reads the
    // same everywhere (this system's own lacks some numbers and words others
    // differently).
    switch (error_number) {
        case EPERM:
            return "Operation not permitted";
        case ENOENT:
            return "No such file or directory";
        case EINTR:
            return "Interrupted system call";
        case EIO:
            return "Input/output error";
        case EBADF:
            return "Bad file descriptor";
        case EAGAIN:
            return "Resource temporarily unavailable";
        case ENOMEM:
            return "Cannot allocate memory";
        case EACCES:
            return "Permission denied";
        case EBUSY:
            return "Device or resource busy";
        case EEXIST:
            return "File exists";
        case EXDEV:
            return "Invalid cross-device link";
        case ENOTDIR:
            return "Not a directory";
        case EISDIR:
            return "Is a directory";
        case EINVAL:
            return "Invalid argument";
        case EMFILE:
            return "Too many open files";
        case EFBIG:
            return "File too large";
        case ENOSPC:
            return "No space left on device";
        case EROFS:
            return "Read-only file system";
        case EPIPE:
            return "Broken pipe";
        case ENAMETOOLONG:
            return "File name too long";
        case ENOTEMPTY:
            return "Directory not empty";
        case EILSEQ:
            return "Invalid or incomplete multibyte or wide character";
        case ELOOP:
            return "Too many levels of symbolic links";
        case ETXTBSY:
            return "Text file busy";
        case ENOTSUP:
            return "Operation not supported";
        default:
            return std::generic_category().message(error_number);
    }
}

File File::Open(const std::string& path, Access access, int& error, Links links, Sharing) {
    // Who may write a new file: the folder's own access list decides (the
    // user's folders are the user's).
    const std::wstring wide = SystemPath(path);
    const bool refuse = links == Links::kRefuse;
    HANDLE handle = INVALID_HANDLE_VALUE;
    switch (access) {
        case Access::kRead:
            handle = OpenHandle(wide, GENERIC_READ, OPEN_EXISTING, refuse, error);
            break;
        case Access::kWriteNew:
            handle = OpenWriteNew(wide, refuse, error);
            break;
        case Access::kWriteExisting:
            handle = OpenHandle(wide, GENERIC_WRITE, OPEN_EXISTING, refuse, error);
            break;
    }
    if (handle == INVALID_HANDLE_VALUE) return File();
    return File(Stored(handle));
}

File File::CreateUnique(std::string& path_template, int& error) {
    HANDLE handle = CreateUniqueHandle(path_template, FILE_ATTRIBUTE_NORMAL, error);
    if (handle == INVALID_HANDLE_VALUE) return File();
    return File(Stored(handle));
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (IsOpen()) ::CloseHandle(Handle(handle_));
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

File::~File() {
    if (IsOpen()) ::CloseHandle(Handle(handle_));
}

bool File::ReadAll(std::string& out, int& error) {
    HANDLE handle = Handle(handle_);
    // A file on disk is read into a buffer of its size, one byte more, so
    // that its end shows without growing.
    LARGE_INTEGER size{};
    const bool sized = ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileSizeEx(handle, &size) &&
                       size.QuadPart > 0;
    const size_t start = out.size();
    out.resize(start + (sized ? static_cast<size_t>(size.QuadPart) + 1 : 64 * 1024));
    size_t used = start;
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2);  // the file grew, or size unknown
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - used, kChunk));
        if (!::ReadFile(handle, out.data() + used, want, &n, nullptr)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) break;  // the writer ended
            error = win32::ErrorNumber(code);
            out.resize(used);
            return false;
        }
        if (n == 0) break;
        used += n;
    }
    out.resize(used);
    return true;
}

bool File::WriteAll(std::string_view bytes, int& error) {
    HANDLE handle = Handle(handle_);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        DWORD n = 0;
        if (!::WriteFile(handle, p, static_cast<DWORD>(std::min<size_t>(left, kChunk)), &n,
                         nullptr)) {
            error = win32::ErrorNumber(::GetLastError());
            return false;
        }
        if (n == 0) {
            error = 0;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool File::CutTo(std::uint64_t size, int& error) {
    return Truncate(Handle(handle_), size, error);
}

bool File::Sync(int& error) {
    if (!::FlushFileBuffers(Handle(handle_))) {
        error = win32::ErrorNumber(::GetLastError());
        return false;
    }
    return true;
}

bool File::Close(int& error) {
    if (!IsOpen()) return true;
    if (!::CloseHandle(Handle(std::exchange(handle_, kNone)))) {
        error = win32::ErrorNumber(::GetLastError());
        return false;
    }
    return true;
}

bool RenameReplacing(const std::string& from, const std::string& to, int& error) {
    const std::wstring source = SystemPath(from);
    const std::wstring target = SystemPath(to);
    // A program that reads the target for a moment (an indexer, a virus
    // scanner) keeps it from being replaced just then: tried again for a
    // while. A folder in its place is no such moment.
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(source.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD code = ::GetLastError();
        error = LastErrorFor(target);
        const bool passing =
            code == ERROR_SHARING_VIOLATION || (code == ERROR_ACCESS_DENIED && error != EISDIR);
        if (!passing || attempt == 10) return false;
        ::Sleep(50);
    }
}

bool RemoveFile(const std::string& path) {
    if (::DeleteFileW(SystemPath(path).c_str())) return true;
    const DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

std::FILE* OpenWriteStream(const std::string& path, int& error) {
    HANDLE handle = OpenWriteNew(SystemPath(path), /*refuse_links=*/true, error);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    // The descriptor owns the handle from here on.
    const int fd = ::_open_osfhandle(Stored(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        error = EMFILE;
        ::CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(fd, "wb");
    if (stream == nullptr) {
        error = errno;
        ::_close(fd);
    }
    return stream;
}

bool CanRead(const std::string& path) {
    const std::wstring wide = SystemPath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(handle);
    return true;
}

bool FolderTakesNewFiles(const std::string& folder, int& error) {
    const DWORD attributes = ::GetFileAttributesW(SystemPath(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = win32::ErrorNumber(::GetLastError());
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ENOTDIR;
        return false;
    }
    // What the folder's access list, a read-only disk or a share allows shows
    // only when a file is made there: a hidden one, gone when closed.
    std::string probe = folder;
    if (!probe.empty() && probe.back() != '/' && probe.back() != '\\') probe.push_back('/');
    probe += ".zelvo-probe-XXXXXX";
    HANDLE handle = CreateUniqueHandle(
        probe, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, error);
    if (handle == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(handle);
    return true;
}

std::optional<ScratchFile> ScratchFile::Create(std::string_view bytes) {
    // This system keeps no file without a name: it lies in the user's
    // temporary folder while this object lives, its content kept from change.
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return std::nullopt;
    std::string path = win32::Utf8FromWide(std::wstring_view(folder, length));
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += "zelvo-ca-" + std::to_string(CurrentProcessId()) + "-XXXXXX";
    int error = 0;
    File file = File::CreateUnique(path, error);
    if (!file.IsOpen()) return std::nullopt;
    const bool written = file.WriteAll(bytes, error) && file.Close(error);
    const std::wstring wide = SystemPath(path);
    // Read-only from here on, shared only with readers, so that nobody changes it.
    HANDLE reader = written ? ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                            : INVALID_HANDLE_VALUE;
    if (reader == INVALID_HANDLE_VALUE) {
        ::DeleteFileW(wide.c_str());
        return std::nullopt;
    }
    ScratchFile scratch;
    scratch.file_ = File(Stored(reader));
    scratch.path_ = std::move(path);
    return scratch;
}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
    if (this != &other) {
        int ignored = 0;
        file_.Close(ignored);
        if (!path_.empty()) ::DeleteFileW(SystemPath(path_).c_str());
        file_ = std::move(other.file_);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

ScratchFile::~ScratchFile() {
    int ignored = 0;
    file_.Close(ignored);
    if (!path_.empty()) ::DeleteFileW(SystemPath(path_).c_str());
}

namespace {

// Whether `handle` is the file now at `path`.
bool IsFileAt(HANDLE handle, const std::wstring& path) {
    BY_HANDLE_FILE_INFORMATION opened{};
    if (!::GetFileInformationByHandle(handle, &opened)) return false;
    HANDLE named =
        ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION now{};
    const bool same = ::GetFileInformationByHandle(named, &now) &&
                      opened.dwVolumeSerialNumber == now.dwVolumeSerialNumber &&
                      opened.nFileIndexHigh == now.nFileIndexHigh &&
                      opened.nFileIndexLow == now.nFileIndexLow;
    ::CloseHandle(named);
    return same;
}

}  // namespace

FileLock FileLock::Take(const std::string& path, Result& result, int& error) {
    FileLock lock;
    const std::wstring wide = SystemPath(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Shared for removal, so that the holder can remove it while holding it.
        HANDLE handle = OpenHandle(wide, GENERIC_READ, OPEN_ALWAYS, /*refuse_links=*/true, error);
        if (handle == INVALID_HANDLE_VALUE) {
            // A lock file that its holder has just removed is gone only once
            // the holder has closed it.
            if (error == EACCES && attempt < 99) {
                ::Sleep(5);
                continue;
            }
            result = Result::kFailed;
            return lock;
        }
        OVERLAPPED whole{};
        if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                          MAXDWORD, &whole)) {
            const DWORD code = ::GetLastError();
            ::CloseHandle(handle);
            if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
                error = EWOULDBLOCK;
                result = Result::kBusy;
            } else {
                error = win32::ErrorNumber(code);
                result = Result::kFailed;
            }
            return lock;
        }
        if (IsFileAt(handle, wide)) {
            lock.file_ = File(Stored(handle));
            lock.path_ = path;
            result = Result::kTaken;
            return lock;
        }
        ::CloseHandle(handle);
    }
    error = EAGAIN;
    result = Result::kFailed;
    return lock;
}

void FileLock::Release() {
    if (!file_.IsOpen()) return;
    ::DeleteFileW(SystemPath(path_).c_str());
    int ignored = 0;
    file_.Close(ignored);
}

}  // namespace zelvo::platform

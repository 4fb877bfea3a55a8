/*
 * Converts between the program's UTF-8 text and the UTF-16 that the wide Windows calls take. Paths
 * go through SystemPath, which adds the "\\?\" mark only when the absolute form is too long for a
 * plain path. Utf8FromPath strips that mark again, so the program sees paths in the form it wrote
 * them. ErrorNumber maps system error codes to C library numbers. LastErrorFor refines that
 * mapping for a given path, so it must run right after the failing call, while GetLastError still
 * holds its code.
 */
#include <cerrno>
#include <vector>

#include "platform/paths.h"
#include "platform/win32_system.h"

namespace zelvo::platform {
namespace win32 {

std::wstring WideFromUtf8(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // The first call only measures: with no buffer it returns the UTF-16 units needed. A failed
    // conversion gives 0, which leaves the result empty.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    // Same two passes as WideFromUtf8: measure, then fill a string of exactly that many bytes. The
    // size is passed, so the input need not end in a null.
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// Plain paths up to this length work everywhere (a folder's own limit is
// MAX_PATH less room for an 8.3 file name).
static constexpr size_t kPlainPathLimit = MAX_PATH - 12;

constexpr std::wstring_view kLongMark = L"\\\\?\\";
constexpr std::wstring_view kLongUncMark = L"\\\\?\\UNC\\";

// Example: with the limit at 248 (MAX_PATH 260 less 12), a relative name whose absolute form needs
// 300 units becomes "\\?\C:\...". A path "\\srv\share\..." of that length becomes
// "\\?\UNC\srv\share\...".
static std::wstring LongPath(const std::wstring& path) {
    // A path already marked is passed through as it stands.
    if (path.empty() || path.compare(0, kLongMark.size(), kLongMark) == 0) return path;
    // Its length once absolute (a short name in a long current folder included).
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    // The size from a zero buffer counts the terminating null, so a path whose absolute form has
    // up to 247 characters stays untouched. A failed call also leaves the path unchanged.
    if (needed == 0 || needed <= kPlainPathLimit) return path;
    std::wstring full(needed, L'\0');
    // GetFullPathNameW also turns "/" into "\" and resolves "." and "..". The system no longer
    // does this behind the mark, so the absolute form must be built here first.
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // On success the length excludes the null and is below needed. A larger value means the
    // current folder grew between the two calls, so the unchanged path is used.
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    // A UNC path drops its two leading backslashes and takes the UNC form of the mark instead.
    if (full.compare(0, 2, L"\\\\") == 0) return std::wstring(kLongUncMark) + full.substr(2);
    return std::wstring(kLongMark) + full;
}

std::wstring SystemPath(std::string_view utf8) {
    return LongPath(WideFromUtf8(utf8));
}

int ErrorNumber(DWORD code) {
    // Many codes map to one number. ERROR_SUCCESS gives 0, and any code not listed falls to EIO.
    switch (code) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BAD_UNIT:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_NETWORK_ACCESS_DENIED:
        case ERROR_CANNOT_MAKE:
        case ERROR_FAIL_I24:
        case ERROR_DRIVE_LOCKED:
        case ERROR_SEEK_ON_DEVICE:
        case ERROR_NOT_LOCKED:
            return EACCES;
        case ERROR_PRIVILEGE_NOT_HELD:
            return EPERM;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_DELETE_PENDING:
        case ERROR_USER_MAPPED_FILE:
        case ERROR_BUSY:
            return EBUSY;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_PARAMETER:
        case ERROR_NEGATIVE_SEEK:
            return EINVAL;
        case ERROR_NO_UNICODE_TRANSLATION:
            return EILSEQ;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_FILE_TOO_LARGE:
            return EFBIG;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_INVALID_HANDLE:
        case ERROR_INVALID_TARGET_HANDLE:
        case ERROR_DIRECT_ACCESS_HANDLE:
            return EBADF;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NOT_ENOUGH_QUOTA:
            return ENOMEM;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_CANT_RESOLVE_FILENAME:
        case 681:  // ERROR_STOPPED_ON_SYMLINK
            return ELOOP;
        case ERROR_NOT_SUPPORTED:
        case ERROR_CALL_NOT_IMPLEMENTED:
            return ENOTSUP;
        case ERROR_OPERATION_ABORTED:
            return EINTR;
        default:
            // Errors of the device or the network (ERROR_NOT_READY,
            // ERROR_CRC, ERROR_WRITE_FAULT, ERROR_UNEXP_NET_ERR...) and any other.
            return EIO;
    }
}

// Whether a part of `path` is longer than a file system's name may be.
static bool HasTooLongName(const std::wstring& path) {
    // Counts UTF-16 units since the last separator of either kind. For example, a 256-unit part
    // anywhere in the path returns true, while a 255-unit part does not.
    size_t length = 0;
    for (const wchar_t c : path) {
        length = c == L'\\' || c == L'/' ? 0 : length + 1;
        if (length > 255) return true;
    }
    return false;
}

int LastErrorFor(const std::wstring& path) {
    // Read before any other call, because GetFileAttributesW below may overwrite the thread's last
    // error.
    const DWORD code = ::GetLastError();
    // Some file systems say "not found" or "invalid" for a name too long.
    if ((code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
         code == ERROR_INVALID_NAME) &&
        HasTooLongName(path)) {
        return ENAMETOOLONG;
    }
    if (code == ERROR_ACCESS_DENIED) {
        // If the attributes cannot be read, or the path is not a folder, the result stays plain
        // EACCES.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return EISDIR;
        }
    }
    return ErrorNumber(code);
}

}  // namespace win32

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    // Goes through SystemPath, so std::filesystem calls on long paths carry the mark.
    return std::filesystem::path(win32::SystemPath(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    // Reverses the marking: "\\?\UNC\srv\share\a" gives "\\srv\share\a", and "\\?\C:\a" gives
    // "C:\a".
    std::wstring_view wide = path.native();
    if (wide.compare(0, win32::kLongUncMark.size(), win32::kLongUncMark) == 0) {
        return "\\\\" + win32::Utf8FromWide(wide.substr(win32::kLongUncMark.size()));
    }
    if (wide.compare(0, win32::kLongMark.size(), win32::kLongMark) == 0) {
        wide.remove_prefix(win32::kLongMark.size());
    }
    return win32::Utf8FromWide(wide);
}

bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

std::size_t FileNameStart(std::string_view path) {
    // Returns the offset of the last part's first character: "C:\a\b.txt" gives 5, "C:b.txt" gives
    // 2 and "b.txt" gives 0. A path that ends in a separator gives its own size, which marks an
    // empty name.
    const std::size_t separator = path.find_last_of("/\\");
    if (separator != std::string_view::npos) return separator + 1;
    // "C:name" names a file in the current folder of drive C:.
    return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

}  // namespace zelvo::platform

// What the Windows implementation files of the platform share: text between
// UTF-8 and the system's UTF-16, the system's form of a path, and the C
// library's error number for a system error code. Used only inside
// src/platform/win32_*.cpp.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace zelvo::platform::win32 {

// UTF-8 to UTF-16 and back; an invalid sequence becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// The path as the wide file functions take it: a path too long for a plain
// one is made absolute with the "\\?\" mark that lifts the limit.
std::wstring SystemPath(std::string_view utf8);

// The C library's error number (ENOENT, EACCES, ENOSPC...) for a system error
// code of GetLastError().
int ErrorNumber(DWORD code);

// ErrorNumber(GetLastError()), except that a path refused because a folder
// stands there is EISDIR, as on other systems.
int LastErrorFor(const std::wstring& path);

// The handler of the console's events (Ctrl-C, Ctrl-Break, the window
// closed...), which the system calls on a thread of its own once StopSignals
// is made; tests call it so where the console cannot send an event.
BOOL WINAPI OnConsoleEvent(DWORD event);

}  // namespace zelvo::platform::win32

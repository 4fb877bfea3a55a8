#include "platform/win32_system.h"
// After windows.h, which it needs.
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/console.h"

namespace zelvo::platform {
namespace {

HANDLE StreamHandle(std::FILE* stream) {
    const int fd = ::_fileno(stream);
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The console's events that ask the program to stop, as they come to the
// system's handler thread: Ctrl-C, Ctrl-Break, the console window closed,
// the user logging off, the system shutting down.
constexpr DWORD kNoEvent = ~DWORD{0};
std::atomic<DWORD> g_last_event{kNoEvent};
HANDLE g_stop_event = nullptr;  // set by each event, taken by Wait()
std::once_flag g_caught;

}  // namespace

BOOL WINAPI win32::OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            g_last_event.store(event);
            ::SetEvent(g_stop_event);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            g_last_event.store(event);
            ::SetEvent(g_stop_event);
            // The system ends the process as soon as this returns: held here
            // while the program ends its job cleanly and exits (the system
            // waits about 5 seconds, then ends it anyway).
            ::Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

namespace {

// The console's output code page before WriteUtf8ToConsole(), given back when
// the program ends (the console outlives it: the shell goes on in it).
std::atomic<UINT> g_console_code_page{0};

void GiveBackConsoleCodePage() {
    const UINT code_page = g_console_code_page.exchange(0);
    if (code_page != 0) ::SetConsoleOutputCP(code_page);
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    // A console that takes the control sequences of a terminal ("\x1b[K"
    // clears the rest of a line), turned on here; one that cannot (before
    // Windows 10) counts as none, so that it gets plain lines.
    HANDLE handle = StreamHandle(stream);
    DWORD mode = 0;
    if (!::GetConsoleMode(handle, &mode)) return false;
    constexpr DWORD kSequences = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
    return (mode & kSequences) != 0 || ::SetConsoleMode(handle, mode | kSequences) != 0;
}

std::optional<int> TerminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(StreamHandle(stream), &info)) return std::nullopt;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns <= 0) return std::nullopt;
    return columns;
}

std::vector<std::string> CommandLineArguments(int argc, const char* const* argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(win32::Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

std::string UserInterfaceLanguage() {
    const LANGID language = ::GetUserDefaultUILanguage();
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (::LCIDToLocaleName(MAKELCID(language, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) > 0) {
        return win32::Utf8FromWide(name);
    }
    return PRIMARYLANGID(language) == LANG_JAPANESE ? "ja" : "";
}

void WriteUtf8ToConsole() {
    const UINT before = ::GetConsoleOutputCP();
    if (before == 0 || before == CP_UTF8) return;  // no console, or UTF-8 already
    if (!::SetConsoleOutputCP(CP_UTF8)) return;
    if (g_console_code_page.exchange(before) == 0) std::atexit(&GiveBackConsoleCodePage);
}

void KeepRunningWhenOutputCloses() {
    // Nothing to do: a write to a reader that went away fails here anyway.
}

StopSignals::StopSignals() {
    std::call_once(g_caught, [] {
        g_stop_event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        // Ctrl-C reaches the handler also when the program was started
        // with it turned off (a new process group).
        ::SetConsoleCtrlHandler(nullptr, FALSE);
        ::SetConsoleCtrlHandler(&win32::OnConsoleEvent, TRUE);
    });
}

bool StopSignals::Wait(std::chrono::milliseconds timeout) {
    const long long ms = timeout.count() < 0 ? 0 : timeout.count();
    const DWORD wait = ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
    if (::WaitForSingleObject(g_stop_event, wait) != WAIT_OBJECT_0) return false;
    last_ = static_cast<int>(g_last_event.load());
    return true;
}

void StopSignals::EndAsSignalled() {
    // As the system's own handler ends a program on these events, so that
    // the shell sees a program ended by Ctrl-C.
    GiveBackConsoleCodePage();
    std::fflush(nullptr);
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace zelvo::platform

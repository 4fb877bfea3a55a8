/*
 * Starts a program on Windows for a test and lets the test read its output line by line, signal
 * it, wait for it and end it. The constructor joins argv into one quoted command line, builds a
 * Unicode environment block with the requested changes, and gives the child inheritable handles:
 * NUL as input, a pipe or a new file as output, and the test's own error output or a file as error
 * output. Only the pipe's read end stays with this object, in stdout_. ReadLine polls that pipe
 * and adds what arrives to buffer_, trying TakeLine before each read. Ended stores the exit code
 * in exit_code_, which Signal, Kill, Wait and the destructor check, and the destructor ends a
 * child that is still running.
 */
#include <algorithm>
#include <cwctype>
#include <thread>

#include "platform/win32_system.h"
#include "support/child_process.h"

namespace zelvo::test {
namespace {

using platform::win32::WideFromUtf8;

// An exit code as Linux gives one for a program ended by SIGKILL.
constexpr UINT kKilled = 128 + 9;

// One argument as the system's rules for a command line read it back
// (CommandLineToArgvW and the C runtime's own).
std::wstring Quoted(const std::wstring& argument) {
    // An argument with no space, tab, newline, vertical tab or quote passes as it is; an empty one
    // is quoted, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    // Counts a run of backslashes not yet written, since their meaning depends on what follows
    // them; for a\"b the quote gets 1*2+1 = 3 backslashes, giving "a\\\"b" with its quotes.
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        out.push_back(c);
        backslashes = 0;
    }
    out.append(backslashes * 2, L'\\');  // before the closing quote
    out.push_back(L'"');
    return out;
}

// Sizes must match first; then each character is compared after towupper, so Path and PATH are one
// name.
bool SameName(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// The test's environment with `changes` made, as CreateProcessW takes it
// (names compared as the system compares them: in any case).
std::wstring EnvironmentBlock(const ChildEnvironment& changes) {
    std::vector<std::pair<std::wstring, std::wstring>> wide;
    for (const auto& [name, value] : changes) {
        wide.emplace_back(WideFromUtf8(name), WideFromUtf8(value));
    }
    std::wstring block;
    // Each entry of this process's environment is NAME=value ending in a NUL; the loop stops at
    // the empty entry that ends the list.
    wchar_t* strings = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0';
         entry += std::wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        // Names of drives' folders ("=C:=C:\...") start with "=".
        const size_t equals = text.find(L'=', 1);
        const std::wstring_view name = text.substr(0, equals);
        const bool changed = std::any_of(wide.begin(), wide.end(), [&](const auto& change) {
            return SameName(change.first, name);
        });
        // An entry with a changed name is dropped here and written once below with its new value,
        // so a name never appears twice.
        if (!changed) block.append(text).push_back(L'\0');
    }
    if (strings != nullptr) ::FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : wide) block.append(name + L"=" + value).push_back(L'\0');
    // This second NUL, after the last entry's own, ends the block.
    block.push_back(L'\0');
    return block;
}

// A file for the child's output, made new, which the child inherits.
HANDLE InheritedFile(const std::string& path) {
    // bInheritHandle TRUE lets CreateProcessW pass this handle to the child; CREATE_ALWAYS empties
    // a file that already exists.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(platform::win32::SystemPath(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A copy of this process's own handle that the child inherits; nullptr when there is none.
HANDLE InheritedCopy(HANDLE own) {
    HANDLE copy = nullptr;
    // A missing standard handle, null or INVALID_HANDLE_VALUE, or a failed duplication gives
    // nullptr, so the child gets no error output.
    if (own == nullptr || own == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    return copy;
}

void CloseIfOpen(HANDLE handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
}

// process_ and stdout_ hold handles as integers; stdout_ == -1 means there is no pipe, which
// ReadLine and the destructor both check.
HANDLE AsHandle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOutput& output,
                           const ChildEnvironment& environment) {
    // With no arguments nothing is started and no handle is made.
    if (argv.empty()) return;
    // The child's ends of its output are inheritable; this side's end is not.
    HANDLE read_end = nullptr;
    HANDLE child_out = nullptr;
    if (output.stdout_file.empty()) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!::CreatePipe(&read_end, &child_out, &inherit, 0)) return;
        ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    } else {
        // Output to a file leaves read_end null, so stdout_ is not set and ReadLine has nothing to
        // read.
        child_out = InheritedFile(output.stdout_file);
    }
    HANDLE child_err = output.stderr_file.empty() ? InheritedCopy(::GetStdHandle(STD_ERROR_HANDLE))
                                                  : InheritedFile(output.stderr_file);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Input is NUL, which reads as empty, so a child that reads its input sees end of file at
    // once.
    HANDLE child_in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);

    std::wstring command;
    for (const std::string& argument : argv) {
        if (!command.empty()) command.push_back(L' ');
        command += Quoted(WideFromUtf8(argument));
    }
    std::wstring block = EnvironmentBlock(environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // A handle that failed to open is passed as null rather than INVALID_HANDLE_VALUE.
    startup.hStdInput = child_in == INVALID_HANDLE_VALUE ? nullptr : child_in;
    startup.hStdOutput = child_out == INVALID_HANDLE_VALUE ? nullptr : child_out;
    startup.hStdError = child_err == INVALID_HANDLE_VALUE ? nullptr : child_err;
    PROCESS_INFORMATION info{};
    const std::wstring program = WideFromUtf8(argv[0]);
    // The program is given as its own path, so argv[0] must name the file itself, since no search
    // path is used; TRUE passes the inheritable handles, and the block is wide because of
    // CREATE_UNICODE_ENVIRONMENT.
    if (::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &info)) {
        ::CloseHandle(info.hThread);
        process_ = reinterpret_cast<std::intptr_t>(info.hProcess);
        pid_ = static_cast<long>(info.dwProcessId);
    }
    // The child holds its own copies now; closing ours lets the pipe report a close once the child
    // ends, where otherwise ReadLine would only see its timeout.
    CloseIfOpen(child_in);
    CloseIfOpen(child_out);
    CloseIfOpen(child_err);
    if (read_end != nullptr) stdout_ = reinterpret_cast<std::intptr_t>(read_end);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        // A child whose exit code has not been stored yet is ended and waited on for up to 30
        // seconds before its handle is closed.
        if (!exit_code_) {
            ::TerminateProcess(AsHandle(process_), kKilled);
            ::WaitForSingleObject(AsHandle(process_), 30000);
        }
        ::CloseHandle(AsHandle(process_));
    }
    if (stdout_ != -1) ::CloseHandle(AsHandle(stdout_));
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Lines already buffered come first, so a line that arrived with earlier bytes is returned
        // without touching the pipe.
        if (std::optional<std::string> line = TakeLine()) return line;
        if (stdout_ == -1 || std::chrono::steady_clock::now() >= end) return std::nullopt;
        // An anonymous pipe cannot be waited on: what has arrived is looked at
        // every few milliseconds.
        DWORD waiting = 0;
        if (!::PeekNamedPipe(AsHandle(stdout_), nullptr, 0, nullptr, &waiting, nullptr)) {
            return std::nullopt;  // the program closed its output
        }
        // With nothing waiting it sleeps 5 ms and looks again, so the timeout is checked at least
        // that often.
        if (waiting == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        char chunk[4096];
        DWORD got = 0;
        // Reading at most what PeekNamedPipe reported keeps ReadFile from blocking past the
        // timeout.
        if (!::ReadFile(AsHandle(stdout_), chunk, std::min<DWORD>(waiting, sizeof chunk), &got,
                        nullptr) ||
            got == 0) {
            return std::nullopt;
        }
        buffer_.append(chunk, got);
    }
}

void ChildProcess::Signal(int signal) {
    // Windows has no signals: the child is ended with exit code 128 plus the number, as Linux
    // reports it, so SIGTERM (15) gives 143.
    if (pid_ > 0 && !Ended()) ::TerminateProcess(AsHandle(process_), 128 + signal);
}

void ChildProcess::Kill() {
    if (pid_ > 0 && !Ended()) ::TerminateProcess(AsHandle(process_), kKilled);
}

bool ChildProcess::Ended() {
    if (exit_code_) return true;
    // A zero wait only asks whether the process has ended; once it has, the code is stored so
    // later calls return at once.
    if (pid_ <= 0 || ::WaitForSingleObject(AsHandle(process_), 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    ::GetExitCodeProcess(AsHandle(process_), &code);
    exit_code_ = static_cast<int>(code);
    return true;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    ::WaitForSingleObject(AsHandle(process_), static_cast<DWORD>(timeout.count()));
    if (!Ended()) return std::nullopt;
    return exit_code_;
}

}  // namespace zelvo::test

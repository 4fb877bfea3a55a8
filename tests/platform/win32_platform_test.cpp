// The platform's seam on Windows: the console's stop events and the exit
// that follows them, UTF-8 arguments, the display language, processes, the
// program's folders, the file errors that only Windows has, and the system's
// trusted roots. What needs a
// process of its own runs this test program again as a child, which does one
// thing (named in ZELVO_PLATFORM_CHILD) and ends before any test runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/certificates.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/win32_system.h"
#include "support/temp_dir.h"

// After windows.h (win32_system.h), which it needs.
#include <wincrypt.h>

namespace zelvo::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileBytes;
using win32::Utf8FromWide;
using win32::WideFromUtf8;

std::wstring Environment(const wchar_t* name) {
    wchar_t value[32768] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 32768);
    return std::wstring(value, length < 32768 ? length : 0);
}

// --- the child's side -------------------------------------------------------

void Report(const std::string& text) {
    int error = 0;
    WriteFile(Utf8FromWide(Environment(L"ZELVO_PLATFORM_OUT")), text, error);
}

// Stops as the user would with `event`: through the console where it sends
// one, else through the handler as the console calls it. Then ends its work
// (half a second of it) and the program as a stop signal ends it.
int StopBy(DWORD event) {
    StopSignals signals;
    std::string way = "handler";
    if (event != CTRL_CLOSE_EVENT && ::GenerateConsoleCtrlEvent(event, 0)) {
        way = "console";
    } else {
        std::thread([event] { win32::OnConsoleEvent(event); }).detach();
    }
    if (!signals.Wait(std::chrono::seconds(10))) return 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Report("ended cleanly after a stop through the " + way);
    signals.EndAsSignalled();
}

int RunAsChild(const std::wstring& role) {
    if (role == L"ctrl-c") return StopBy(CTRL_C_EVENT);
    if (role == L"ctrl-break") return StopBy(CTRL_BREAK_EVENT);
    if (role == L"close") return StopBy(CTRL_CLOSE_EVENT);
    if (role == L"arguments") {
        std::string out;
        for (const std::string& argument : CommandLineArguments(0, nullptr)) out += argument + "\n";
        Report(out);
        return 0;
    }
    if (role == L"console") {
        // A console of its own: its output is a terminal of a width, and
        // takes UTF-8 once asked to.
        const std::optional<int> columns = TerminalColumns(stdout);
        WriteUtf8ToConsole();
        Report(std::to_string(IsTerminal(stdout)) + " " + std::to_string(columns.value_or(0)) +
               " " + std::to_string(::GetConsoleOutputCP()));
        return 0;
    }
    if (role == L"sleep") {
        ::Sleep(30000);
        return 0;
    }
    return 9;
}

const bool kRunAsChild = [] {
    const std::wstring role = Environment(L"ZELVO_PLATFORM_CHILD");
    if (!role.empty()) ::ExitProcess(static_cast<UINT>(RunAsChild(role)));
    return false;
}();

// --- the parent's side ------------------------------------------------------

struct Child {
    PROCESS_INFORMATION info{};
    ~Child() {
        if (info.hProcess != nullptr) {
            ::TerminateProcess(info.hProcess, 1);
            ::CloseHandle(info.hProcess);
            ::CloseHandle(info.hThread);
        }
    }
    DWORD Wait() {
        if (::WaitForSingleObject(info.hProcess, 30000) != WAIT_OBJECT_0) return ~DWORD{0};
        DWORD code = 0;
        ::GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
};

// Starts this program as a child in `role`, with the arguments `tail` (a
// command line's text) and `environment` added to its environment; its
// report goes to `out`.
void Start(Child& child, const wchar_t* role, const std::wstring& tail, const std::string& out,
           const std::vector<std::pair<std::wstring, std::wstring>>& environment = {}) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + tail;
    ::SetEnvironmentVariableW(L"ZELVO_PLATFORM_CHILD", role);
    ::SetEnvironmentVariableW(L"ZELVO_PLATFORM_OUT", WideFromUtf8(out).c_str());
    std::vector<std::wstring> kept;
    for (const auto& [name, value] : environment) {
        kept.push_back(Environment(name.c_str()));
        ::SetEnvironmentVariableW(name.c_str(), value.c_str());
    }
    // A console of its own (hidden), so that its Ctrl-C reaches no other program.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    const BOOL started =
        ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                         nullptr, nullptr, &startup, &child.info);
    ::SetEnvironmentVariableW(L"ZELVO_PLATFORM_CHILD", nullptr);
    ::SetEnvironmentVariableW(L"ZELVO_PLATFORM_OUT", nullptr);
    for (size_t i = 0; i < environment.size(); ++i) {
        ::SetEnvironmentVariableW(environment[i].first.c_str(),
                                  kept[i].empty() ? nullptr : kept[i].c_str());
    }
    ASSERT_TRUE(started) << "CreateProcessW: " << ::GetLastError();
}

std::string Read(const std::string& path) {
    std::string bytes;
    int error = 0;
    ReadFile(path, bytes, error);
    return bytes;
}

// Ctrl-C, Ctrl-Break and closing the console window each reach the waiter;
// the program then ends its work (the close held until it has) and ends as
// the system ends a program on Ctrl-C, so that the shell sees it so.
TEST(Win32StopSignals, CtrlCCtrlBreakAndClosingStopTheProgramAndEndItAsTheShellExpects) {
    for (const wchar_t* role : {L"ctrl-c", L"ctrl-break", L"close"}) {
        SCOPED_TRACE(Utf8FromWide(role));
        TempDir dir;
        const std::string out = dir.File("report.txt");
        Child child;
        Start(child, role, L"", out);
        EXPECT_EQ(child.Wait(), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
        const std::string report = Read(out);
        EXPECT_EQ(report.rfind("ended cleanly", 0), 0u) << report;
        std::printf("%ls: %s\n", role, report.c_str());
    }
}

// In a console, the output is a terminal of its width, and writes UTF-8 once
// asked to.
TEST(Win32Console, TellsTheConsoleAndWritesUtf8) {
    TempDir dir;
    const std::string out = dir.File("console.txt");
    Child child;
    Start(child, L"console", L"", out);
    ASSERT_EQ(child.Wait(), 0u);
    const std::string report = Read(out);
    if (report.rfind("0 0 ", 0) == 0) GTEST_SKIP() << "no console here: " << report;
    int terminal = 0;
    int columns = 0;
    unsigned code_page = 0;
    ASSERT_EQ(std::sscanf(report.c_str(), "%d %d %u", &terminal, &columns, &code_page), 3);
    EXPECT_EQ(terminal, 1);
    EXPECT_GT(columns, 0);
    EXPECT_EQ(code_page, static_cast<unsigned>(CP_UTF8));
}

// The arguments arrive in UTF-8 whatever the narrow code page, as the
// system's own rules split the command line.
TEST(Win32CommandLine, ArgumentsArriveInUtf8) {
    TempDir dir;
    const std::string out = dir.File("arguments.txt");
    Child child;
    Start(child, L"arguments", L"--word トート --out \"C:\\山田 太郎\\商品.csv\" a\\\"b ♡", out);
    ASSERT_EQ(child.Wait(), 0u);
    const std::string report = Read(out);
    const size_t first = report.find('\n');
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(report.find(".exe"), std::string::npos);  // argv[0]
    EXPECT_EQ(report.substr(first + 1),
              "--word\nトート\n--out\nC:\\山田 太郎\\商品.csv\na\"b\n♡\n");
}

bool UnderWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The display language is the user's; under wine the one of its locale
// (LC_ALL, which wine's processes see too).
TEST(Win32Language, TheUsersDisplayLanguage) {
    const std::string language = UserInterfaceLanguage();
    EXPECT_FALSE(language.empty());
    const std::string locale = Utf8FromWide(Environment(L"LC_ALL"));
    // Only a Japanese or an English locale names a display language of its own
    // (C.UTF-8 and the like leave wine's default).
    const std::string named = locale.substr(0, 2);
    if (!UnderWine() || (named != "ja" && named != "en")) {
        GTEST_SKIP() << "the display language is the user's: " << language;
    }
    EXPECT_EQ(language.substr(0, 2), locale.substr(0, 2)) << locale;
}

// A process runs until it ends, also while another still holds it open; one
// that never was does not run.
TEST(Win32Process, RunningTellsAnEndedProcessFromALiveOne) {
    TempDir dir;
    Child child;
    Start(child, L"sleep", L"", dir.File("unused"));
    const long pid = static_cast<long>(child.info.dwProcessId);
    EXPECT_TRUE(ProcessRunning(pid));
    ::TerminateProcess(child.info.hProcess, 1);
    ::WaitForSingleObject(child.info.hProcess, 10000);
    EXPECT_FALSE(ProcessRunning(pid));
    EXPECT_FALSE(ProcessRunning(0));
}

// The program's file from the module, with "/" between its parts; the
// per-user folder is %LOCALAPPDATA%.
TEST(Win32Folders, ProgramFileAndUserDataHome) {
    const std::string file = ProgramFile();
    EXPECT_NE(file.find("platform_tests.exe"), std::string::npos) << file;
    EXPECT_EQ(file.find('\\'), std::string::npos) << file;
    EXPECT_EQ(ProgramFileFolder(), file.substr(0, file.rfind('/') + 1));
    EXPECT_TRUE(CanRead(ProgramFileFolder() + "platform_tests.exe"));

    std::string local = Utf8FromWide(Environment(L"LOCALAPPDATA"));
    ASSERT_FALSE(local.empty());
    std::replace(local.begin(), local.end(), '\\', '/');
    EXPECT_EQ(UserDataHome(), local);
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", L"relative");
    EXPECT_EQ(UserDataHome(), "");
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", WideFromUtf8(local).c_str());
}

// Windows' separators, drives and long paths.
TEST(Win32Paths, SeparatorsDrivesAndLongPaths) {
    EXPECT_EQ(FileNameStart("C:\\data\\out.csv"), 8u);
    EXPECT_EQ(FileNameStart("C:out.csv"), 2u);
    EXPECT_EQ(FileNameStart("C:/data\\pictures/ID_01.jpg"), 17u);
    EXPECT_TRUE(IsPathSeparator('\\'));

    const std::string long_path = "C:/data/" + std::string(300, 'a') + "/out.csv";
    const fs::path system = PathFromUtf8(long_path);
    EXPECT_EQ(system.native().rfind(L"\\\\?\\C:\\data\\", 0), 0u);
    EXPECT_EQ(Utf8FromPath(system), "C:\\data\\" + std::string(300, 'a') + "\\out.csv");
    EXPECT_EQ(Utf8FromPath(fs::path(L"\\\\?\\UNC\\server\\share\\x")), "\\\\server\\share\\x");
    EXPECT_EQ(PathFromUtf8("山田/out.csv").native(), L"山田/out.csv");
}

// A name that Windows refuses is that one file's failure (EINVAL), as a name
// too long is; the system's reasons read as on other systems.
TEST(Win32Files, ErrorsReadAsOnOtherSystems) {
    TempDir dir;
    int error = 0;
    EXPECT_EQ(OpenWriteStream(dir.File("a<b.jpg"), error), nullptr);
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(SystemErrorText(EBUSY), "Device or resource busy");
    EXPECT_EQ(SystemErrorText(ELOOP), "Too many levels of symbolic links");
    EXPECT_EQ(SystemErrorText(ENAMETOOLONG), "File name too long");
    EXPECT_EQ(win32::ErrorNumber(ERROR_DISK_FULL), ENOSPC);
    EXPECT_EQ(win32::ErrorNumber(ERROR_PATH_NOT_FOUND), ENOENT);
    EXPECT_EQ(win32::ErrorNumber(ERROR_SHARING_VIOLATION), EBUSY);
}

// What must not go through a link refuses one made by the system's own call.
TEST(Win32Files, RefusesASymbolicLinkWhereAskedTo) {
    TempDir dir;
    WriteFileBytes(dir.File("target"), "target");
    const std::wstring link = WideFromUtf8(dir.File("link"));
    if (!::CreateSymbolicLinkW(link.c_str(), WideFromUtf8(dir.File("target")).c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "this user may make no symbolic link here: " << ::GetLastError();
    }
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "the system said it made a link, but made none";
    }
    int error = 0;
    EXPECT_EQ(OpenWriteStream(dir.File("link"), error), nullptr);
    EXPECT_EQ(error, ELOOP);
    FileLock::Result result = FileLock::Result::kTaken;
    FileLock::Take(dir.File("link"), result, error);
    EXPECT_EQ(result, FileLock::Result::kFailed);
    EXPECT_EQ(Read(dir.File("target")), "target");
}

// A reader that holds the target open for a moment (as an indexer or a virus
// scanner does) only delays the replace.
TEST(Win32Files, ReplaceWaitsForAReaderOfTheTarget) {
    TempDir dir;
    const std::string target = dir.File("out.csv");
    WriteFileBytes(target, "old");
    WriteFileBytes(dir.File("out.csv.part"), "new");
    HANDLE reader = ::CreateFileW(WideFromUtf8(target).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread closes([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ::CloseHandle(reader);
    });
    int error = 0;
    const bool replaced = RenameReplacing(dir.File("out.csv.part"), target, error);
    closes.join();
    EXPECT_TRUE(replaced) << SystemErrorText(error);
    EXPECT_EQ(Read(target), "new");
}

// The system's trusted roots come as PEM blocks and nothing else, each a
// certificate that the system itself reads back, found in its root stores,
// and each once. Wine fills its store from the host's certificates.
TEST(Win32Certificates, TheTrustedRootsAsPem) {
    const std::string roots = SystemRootCertificates();
    if (roots.empty()) GTEST_SKIP() << "the system's root stores hold no certificate for servers";
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----\n";
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----\n";
    HCERTSTORE stores[] = {::CertOpenSystemStoreW(0, L"ROOT"),
                           ::CertOpenSystemStoreW(0, L"AuthRoot")};
    ASSERT_NE(stores[0], nullptr);
    std::vector<std::string> seen;
    size_t at = 0;
    while (at < roots.size()) {
        SCOPED_TRACE("the certificate at byte " + std::to_string(at));
        ASSERT_EQ(roots.compare(at, kBegin.size(), kBegin), 0)
            << roots.substr(at > 200 ? at - 200 : 0, 300);
        const size_t end = roots.find(kEnd, at);
        ASSERT_NE(end, std::string::npos);
        const std::string block = roots.substr(at, end + kEnd.size() - at);
        ASSERT_EQ(block.find('\r'), std::string::npos);
        DWORD size = 0;
        ASSERT_TRUE(::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                           CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                                           nullptr));
        std::string der(size, '\0');
        ASSERT_TRUE(::CryptStringToBinaryA(
            block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
            reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr));
        der.resize(size);
        PCCERT_CONTEXT certificate = ::CertCreateCertificateContext(
            X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size);
        ASSERT_NE(certificate, nullptr);
        bool stored = false;
        for (HCERTSTORE store : stores) {
            PCCERT_CONTEXT found = store == nullptr ? nullptr
                                                    : ::CertFindCertificateInStore(
                                                          store, X509_ASN_ENCODING, 0,
                                                          CERT_FIND_EXISTING, certificate, nullptr);
            if (found != nullptr) {
                stored = true;
                ::CertFreeCertificateContext(found);
            }
        }
        ::CertFreeCertificateContext(certificate);
        EXPECT_TRUE(stored);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), der), 0);
        seen.push_back(std::move(der));
        at = end + kEnd.size();
    }
    for (HCERTSTORE store : stores) {
        if (store != nullptr) ::CertCloseStore(store, 0);
    }
    EXPECT_GT(seen.size(), 0u);
}

}  // namespace
}  // namespace zelvo::platform

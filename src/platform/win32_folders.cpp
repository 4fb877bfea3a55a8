#include <algorithm>
#include <vector>

#include "platform/folders.h"
#include "platform/win32_system.h"

namespace zelvo::platform {
namespace {

// The program's paths with "/" between their parts, as every other path that
// the program makes of them ("db/zlv.ini" appended) has it; the system takes
// either.
std::string WithSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

std::string ProgramFile() {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) {
            std::wstring_view path(name.data(), length);
            if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
                return WithSlashes("\\\\" + win32::Utf8FromWide(path.substr(8)));
            }
            if (path.compare(0, 4, L"\\\\?\\") == 0) path.remove_prefix(4);
            return WithSlashes(win32::Utf8FromWide(path));
        }
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

std::string ProgramFileFolder() {
    std::string file = ProgramFile();
    if (file.empty()) {
        wchar_t current[MAX_PATH + 1] = {};
        const DWORD length = ::GetCurrentDirectoryW(MAX_PATH + 1, current);
        file = WithSlashes(win32::Utf8FromWide(std::wstring_view(current, length))) + "/program";
    }
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
}

std::string UserDataHome() {
    // %LOCALAPPDATA%: the user's data that stays on this machine. Only an
    // absolute path counts ("C:\..." or "\\server\...").
    wchar_t value[32768] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value, 32768);
    if (length == 0 || length >= 32768) return {};
    const std::wstring_view folder(value, length);
    const bool absolute =
        (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
        folder.compare(0, 2, L"\\\\") == 0;
    if (!absolute) return {};
    std::string home = WithSlashes(win32::Utf8FromWide(folder));
    while (home.size() > 3 && home.back() == '/') home.pop_back();
    return home;
}

}  // namespace zelvo::platform

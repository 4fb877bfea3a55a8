/*
 * Finds the program's own file and the user's data folder on POSIX, from /proc/self/exe and the
 * XDG environment variables.
 */
#include <cstdlib>
#include <filesystem>

#include "platform/folders.h"

namespace zelvo::platform {
namespace fs = std::filesystem;

std::string ProgramFile() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Empty when the link cannot be read, for example where /proc is not mounted.
    return ec ? std::string() : exe.string();
}

std::string ProgramFileFolder() {
    fs::path exe = ProgramFile();
    std::error_code ec;
    // Without a known program file the current folder is used instead; the result always ends in
    // '/', so /usr/bin/zelvo gives /usr/bin/.
    if (exe.empty()) exe = fs::current_path(ec) / "program";
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

std::string UserDataHome() {
    // The XDG base directories: $XDG_DATA_HOME, else ~/.local/share; only
    // absolute paths count.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && *data_home == '/') return data_home;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') return (fs::path(home) / ".local" / "share").string();
    // Empty when neither variable holds an absolute path.
    return {};
}

}  // namespace zelvo::platform

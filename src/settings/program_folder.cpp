#include "settings/program_folder.h"

#include <filesystem>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace zelvo {
namespace fs = std::filesystem;

std::string WithTrailingSlash(std::string folder) {
    if (folder.empty() || !platform::IsPathSeparator(folder.back())) folder.push_back('/');
    return folder;
}

std::string ExecutableFolder() {
    return platform::ProgramFileFolder();
}

std::string DataFolder(const std::optional<std::string>& data_dir, const SeedDatabase& seed) {
    return data_dir ? WithTrailingSlash(*data_dir) : ProgramFolder(seed);
}

std::string DbFolder(std::string_view program_folder) {
    return std::string(program_folder) + "db/";
}

std::string SettingsFile(std::string_view program_folder) {
    return DbFolder(program_folder) + "zlv.ini";
}

std::string CategoryDatabaseFile(std::string_view program_folder) {
    return DbFolder(program_folder).append(kCategoryDatabaseName);
}

std::string ProgramFolder(const SeedDatabase& seed) {
    const std::string beside = ExecutableFolder();
    const std::string db = DbFolder(beside);
    int error = 0;
    if (platform::FolderTakesNewFiles(db, error)) return beside;

    const std::string base = platform::UserDataHome();
    if (base.empty()) return beside;
    const std::string folder = WithTrailingSlash(base) + "zelvo-search/";
    std::error_code ec;
    fs::create_directories(platform::PathFromUtf8(DbFolder(folder)), ec);
    if (ec) return beside;
    // Shipped beside the executable (a read-only copy of the build tree), or
    // installed under the prefix's share/.
    fs::path shipped = platform::PathFromUtf8(CategoryDatabaseFile(beside));
    if (!fs::exists(shipped, ec)) {
        shipped = platform::PathFromUtf8(CategoryDatabaseFile(beside + "../share/zelvo-search/"));
    }
    // A newer shipped tree reaches users who already have a copy; a failure
    // keeps their copy, which the programs' start checks then judge.
    seed(shipped, platform::PathFromUtf8(CategoryDatabaseFile(folder)));
    return folder;
}

}  // namespace zelvo

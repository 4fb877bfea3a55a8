// Where the program keeps db/ (category database, settings, page files).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// The folder with a trailing "/" added when it does not end in a separator
// ("/"; on Windows "\\" too). "" becomes "/".
std::string WithTrailingSlash(std::string folder);

// The folder of the running executable, ending in "/".
std::string ExecutableFolder();

// The folder that holds db/, ending in "/": beside the executable when its
// db/ folder is writable (a portable copy, or the build tree); otherwise the
// user's data folder (~/.local/share/zelvo-search/; on Windows
// %LOCALAPPDATA%/zelvo-search/), whose db/ is created and
// seeded with the category database found beside the executable, or else
// installed in <prefix>/share/zelvo-search/db/ (bin/ being <prefix>/bin/),
// whenever that one is newer: `seed` (the catalogue's SeedCategoryDatabase)
// is called with the shipped file and the user's copy.
using SeedDatabase = std::function<void(const std::filesystem::path& shipped,
                                        const std::filesystem::path& user_copy)>;
std::string ProgramFolder(const SeedDatabase& seed);

// The folder a terminal program was given with --data-dir (a "/" added), or
// else the program folder.
std::string DataFolder(const std::optional<std::string>& data_dir, const SeedDatabase& seed);

// program_folder (ending in "/") + "db/".
std::string DbFolder(std::string_view program_folder);

// program_folder (ending in "/") + "db/zlv.ini".
std::string SettingsFile(std::string_view program_folder);

// The category database's file name in db/.
inline constexpr std::string_view kCategoryDatabaseName = "zlv_data.db";

// program_folder (ending in "/") + "db/zlv_data.db".
std::string CategoryDatabaseFile(std::string_view program_folder);

}  // namespace zelvo

// The user's copy of the category database, kept up to date with the shipped
// one. Reads the version from the database header itself rather than opening
// the file with SQLite, which would play a hot journal left beside it into the
// file it only means to look at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace zelvo {

// The `PRAGMA user_version` stored in a SQLite database file's header, or
// nullopt when the file is missing, shorter than a header or not a SQLite
// database.
std::optional<std::int32_t> ReadSqliteUserVersion(const std::filesystem::path& path);

enum class SeedOutcome {
    kNoShippedDatabase,  // nothing usable to seed from; the user's copy is left alone
    kSeeded,             // the user had no copy: the shipped one was copied
    kKept,               // the user's copy is as new as the shipped one, or newer
    kReplaced,           // the shipped copy replaced an older or unusable one, kept as .bak
    kFailed,             // the copy or the backup failed; the user's copy is as it was
};

// Makes `user_copy` the shipped database when the user has none, or when
// `shipped` has a higher user_version than the user's copy (or the user's copy
// is not a database). The old copy stays beside it as "<user_copy>.bak"
// (replacing an earlier one). The new copy is written under a temporary name
// in the same folder and renamed, so `user_copy` is never half-written.
// REQUIRES: the folder of `user_copy` exists.
SeedOutcome SeedCategoryDatabase(const std::filesystem::path& shipped,
                                 const std::filesystem::path& user_copy);

}  // namespace zelvo

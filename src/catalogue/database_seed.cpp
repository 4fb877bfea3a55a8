#include "catalogue/database_seed.h"

#include <array>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"

namespace zelvo {
namespace fs = std::filesystem;
namespace {

// SQLite's file format: every database starts with a 100-byte header that
// begins with this magic (16 bytes with its NUL) and holds the user version
// as a big-endian 32-bit integer at offset 60.
constexpr char kSqliteMagic[] = "SQLite format 3";
constexpr size_t kHeaderSize = 100;
constexpr size_t kUserVersionOffset = 60;

// A hot rollback journal or a write-ahead log left by an interrupted write
// would be played into whatever file has the database's name when it is next
// opened, so they go where the database goes.
constexpr const char* kSideFiles[] = {"-journal", "-wal"};

fs::path WithSuffix(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

// Whether anything (even a dangling link) has this name.
bool Present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool CopyInto(const fs::path& from, platform::File& out) {
    int error = 0;
    std::string bytes;
    return platform::ReadFile(platform::Utf8FromPath(from), bytes, error) &&
           out.WriteAll(bytes, error);
}

// Copies `from` to a new file in the folder of `to`, flushed to disk, and
// checks that the copy carries `version` (`from` may have been rebuilt in the
// meantime). Returns the copy's path; on failure nothing is left behind.
// The copy is the user's own (mode 0600 from mkstemp), so it stays writable
// whatever the shipped file's mode.
std::optional<fs::path> CopyBeside(const fs::path& from, const fs::path& to, std::int32_t version) {
    std::string temp = platform::Utf8FromPath(to) + ".new-XXXXXX";
    int error = 0;
    platform::File out = platform::File::CreateUnique(temp, error);
    if (!out.IsOpen()) return std::nullopt;
    bool ok = CopyInto(from, out) && out.Sync(error);
    ok = out.Close(error) && ok;
    ok = ok && ReadSqliteUserVersion(platform::PathFromUtf8(temp)) == version;
    if (!ok) {
        platform::RemoveFile(temp);
        return std::nullopt;
    }
    return platform::PathFromUtf8(temp);
}

// Keeps `user_copy` as "<user_copy>.bak" (with its side files) and leaves no
// side files under the name of `user_copy`. The user's copy itself stays in
// place until the rename replaces it.
bool KeepBackup(const fs::path& user_copy) {
    const fs::path bak = WithSuffix(user_copy, ".bak");
    std::error_code ec;
    for (const fs::path& old :
         {bak, WithSuffix(bak, kSideFiles[0]), WithSuffix(bak, kSideFiles[1])}) {
        fs::remove(old, ec);
        if (ec) return false;
    }
    fs::create_hard_link(user_copy, bak, ec);
    if (ec) {
        // A folder without hard links: a copy does as well.
        ec.clear();
        if (!fs::copy_file(user_copy, bak, ec) || ec) return false;
    }
    for (const char* side : kSideFiles) {
        const fs::path file = WithSuffix(user_copy, side);
        int error = 0;
        if (Present(file) &&
            !platform::RenameReplacing(platform::Utf8FromPath(file),
                                       platform::Utf8FromPath(WithSuffix(bak, side)), error)) {
            return false;
        }
    }
    return true;
}

// Side files whose database is gone belong to nothing.
bool RemoveStrandedSideFiles(const fs::path& user_copy) {
    std::error_code ec;
    for (const char* side : kSideFiles) {
        fs::remove(WithSuffix(user_copy, side), ec);
        if (ec) return false;
    }
    return true;
}

}  // namespace

std::optional<std::int32_t> ReadSqliteUserVersion(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, kHeaderSize> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return std::nullopt;
    if (std::memcmp(header.data(), kSqliteMagic, sizeof kSqliteMagic) != 0) return std::nullopt;
    const unsigned char* v = header.data() + kUserVersionOffset;
    const std::uint32_t version = std::uint32_t{v[0]} << 24 | std::uint32_t{v[1]} << 16 |
                                  std::uint32_t{v[2]} << 8 | std::uint32_t{v[3]};
    return static_cast<std::int32_t>(version);
}

SeedOutcome SeedCategoryDatabase(const fs::path& shipped, const fs::path& user_copy) {
    const std::optional<std::int32_t> shipped_version = ReadSqliteUserVersion(shipped);
    if (!shipped_version) return SeedOutcome::kNoShippedDatabase;
    const bool had_copy = Present(user_copy);
    if (had_copy) {
        const std::optional<std::int32_t> user_version = ReadSqliteUserVersion(user_copy);
        if (user_version && *user_version >= *shipped_version) return SeedOutcome::kKept;
    }

    const std::optional<fs::path> temp = CopyBeside(shipped, user_copy, *shipped_version);
    if (!temp) return SeedOutcome::kFailed;
    std::error_code ec;
    const bool ready = had_copy ? KeepBackup(user_copy) : RemoveStrandedSideFiles(user_copy);
    int error = 0;
    const bool replaced =
        ready && platform::RenameReplacing(platform::Utf8FromPath(*temp),
                                           platform::Utf8FromPath(user_copy), error);
    if (!replaced) {
        fs::remove(*temp, ec);
        return SeedOutcome::kFailed;
    }
    return had_copy ? SeedOutcome::kReplaced : SeedOutcome::kSeeded;
}

}  // namespace zelvo

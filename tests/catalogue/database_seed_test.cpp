// The user's copy of the category database against the shipped one: which
// copy wins, the backup, and that a failed replacement changes nothing.
#include "catalogue/database_seed.h"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;

// A file with a SQLite header carrying `version` at offset 60 (big-endian),
// followed by `body`, so that tests can tell the copies apart.
std::string FakeDatabase(std::uint32_t version, const std::string& body) {
    std::string bytes("SQLite format 3", 16);  // with its NUL
    bytes.resize(100, '\x00');
    for (int i = 0; i < 4; ++i) bytes[60 + i] = static_cast<char>(version >> (24 - 8 * i));
    return bytes + body;
}

struct HeaderCase {
    const char* what;
    std::string bytes;
    std::optional<std::int32_t> version;
};

TEST(ReadSqliteUserVersion, ReadsTheBigEndianNumberOfADatabaseHeader) {
    const std::string header = FakeDatabase(7, "");
    std::string other_magic = FakeDatabase(7, "rows");
    other_magic[14] = '2';
    const HeaderCase cases[] = {
        {"version 1", FakeDatabase(1, "rows"), 1},
        {"byte order", FakeDatabase(0x01020304, "rows"), 0x01020304},
        {"negative, as SQLite allows", FakeDatabase(0xFFFFFFFE, "rows"), -2},
        {"a bare header", header, 7},
        {"one byte short of a header", header.substr(0, 99), std::nullopt},
        {"another format", other_magic, std::nullopt},
        {"empty", "", std::nullopt},
        {"text", std::string(200, 'x'), std::nullopt},
    };
    test::TempDir dir;
    for (const HeaderCase& c : cases) {
        WriteFileBytes(dir.File("db"), c.bytes);
        EXPECT_EQ(ReadSqliteUserVersion(dir.File("db")), c.version) << c.what;
    }
    EXPECT_EQ(ReadSqliteUserVersion(dir.File("missing")), std::nullopt);
    EXPECT_EQ(ReadSqliteUserVersion(dir.path()), std::nullopt);  // a folder
}

// A shipped database in one folder, the user's copy in another.
class SeedTest : public ::testing::Test {
protected:
    SeedTest() {
        fs::create_directories(dir.path() / "shipped");
        fs::create_directories(dir.path() / "user");
    }

    SeedOutcome Seed() { return SeedCategoryDatabase(shipped, user); }
    // The names in the user's folder: a temporary copy must never stay.
    std::set<std::string> UserFolder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(user.parent_path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    test::TempDir dir;
    const fs::path shipped = dir.path() / "shipped" / "zlv_data.db";
    const fs::path user = dir.path() / "user" / "zlv_data.db";
    const std::string bak = user.string() + ".bak";
};

struct SeedCase {
    const char* what;
    std::optional<std::string> shipped;  // nullopt: none
    std::optional<std::string> user;     // the user's copy beforehand; nullopt: none
    SeedOutcome outcome;
};

TEST_F(SeedTest, TheNewerCopyWinsAndAReplacedOneIsKept) {
    const std::string harvested = FakeDatabase(2, "the user's harvest");
    const SeedCase cases[] = {
        {"first start", FakeDatabase(1, "shipped"), std::nullopt, SeedOutcome::kSeeded},
        {"same version: the user's edits stay", FakeDatabase(2, "shipped"), harvested,
         SeedOutcome::kKept},
        {"newer shipped tree", FakeDatabase(3, "shipped"), harvested, SeedOutcome::kReplaced},
        {"older shipped tree: no downgrade", FakeDatabase(1, "shipped"), harvested,
         SeedOutcome::kKept},
        {"a copy from before versions", FakeDatabase(1, "shipped"), FakeDatabase(0, "old"),
         SeedOutcome::kReplaced},
        {"the user's copy is not a database", FakeDatabase(1, "shipped"), "broken",
         SeedOutcome::kReplaced},
        {"no shipped database", std::nullopt, harvested, SeedOutcome::kNoShippedDatabase},
        {"nothing anywhere", std::nullopt, std::nullopt, SeedOutcome::kNoShippedDatabase},
        {"shipped file is not a database", "broken", harvested, SeedOutcome::kNoShippedDatabase},
    };
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& file : {shipped, user, fs::path(bak)}) fs::remove(file);
        if (c.shipped) WriteFileBytes(shipped.string(), *c.shipped);
        if (c.user) WriteFileBytes(user.string(), *c.user);

        EXPECT_EQ(Seed(), c.outcome);
        const bool copied =
            c.outcome == SeedOutcome::kSeeded || c.outcome == SeedOutcome::kReplaced;
        std::set<std::string> expected_names;
        if (copied) {
            EXPECT_EQ(ReadFileBytes(user.string()), *c.shipped);
            expected_names.insert("zlv_data.db");
        } else if (c.user) {
            EXPECT_EQ(ReadFileBytes(user.string()), *c.user);
            expected_names.insert("zlv_data.db");
        }
        if (c.outcome == SeedOutcome::kReplaced) {
            EXPECT_EQ(ReadFileBytes(bak), *c.user);
            expected_names.insert("zlv_data.db.bak");
        }
        EXPECT_EQ(UserFolder(), expected_names);
    }
}

// A journal left by an interrupted write belongs to the old copy: it must not
// be played into the new one, and goes with the old copy to its backup.
TEST_F(SeedTest, SideFilesOfTheOldCopyGoWithItsBackup) {
    WriteFileBytes(shipped.string(), FakeDatabase(2, "shipped"));
    WriteFileBytes(user.string(), FakeDatabase(1, "user"));
    WriteFileBytes(user.string() + "-journal", "user's journal");
    WriteFileBytes(bak, "an older backup");
    WriteFileBytes(bak + "-journal", "the older backup's journal");

    EXPECT_EQ(Seed(), SeedOutcome::kReplaced);
    EXPECT_EQ(ReadFileBytes(user.string()), FakeDatabase(2, "shipped"));
    EXPECT_EQ(ReadFileBytes(bak), FakeDatabase(1, "user"));
    EXPECT_EQ(ReadFileBytes(bak + "-journal"), "user's journal");
    EXPECT_EQ(UserFolder(),
              (std::set<std::string>{"zlv_data.db", "zlv_data.db.bak", "zlv_data.db.bak-journal"}));

    // A journal without its database is dropped at the first seed.
    fs::remove(user);
    WriteFileBytes(user.string() + "-wal", "stranded");
    EXPECT_EQ(Seed(), SeedOutcome::kSeeded);
    EXPECT_FALSE(fs::exists(user.string() + "-wal"));
}

TEST_F(SeedTest, AFailedBackupKeepsTheUsersCopy) {
    WriteFileBytes(shipped.string(), FakeDatabase(2, "shipped"));
    WriteFileBytes(user.string(), FakeDatabase(1, "user"));
    // A folder in the backup's place that cannot be removed (not empty).
    fs::create_directories(fs::path(bak) / "inside");

    EXPECT_EQ(Seed(), SeedOutcome::kFailed);
    EXPECT_EQ(ReadFileBytes(user.string()), FakeDatabase(1, "user"));
    EXPECT_EQ(UserFolder(), (std::set<std::string>{"zlv_data.db", "zlv_data.db.bak"}));
}

// The harvest writes into the user's copy, whatever the installed file's mode.
TEST_F(SeedTest, TheUsersCopyIsWritableWhenTheShippedOneIsNot) {
    WriteFileBytes(shipped.string(), FakeDatabase(1, "shipped"));
    fs::permissions(shipped,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    EXPECT_EQ(Seed(), SeedOutcome::kSeeded);
    EXPECT_NE(fs::status(user).permissions() & fs::perms::owner_write, fs::perms::none);
}

}  // namespace
}  // namespace zelvo

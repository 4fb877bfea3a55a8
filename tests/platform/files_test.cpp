// Files, paths and processes as every system has them; what only one system
// has is in posix_*_test.cpp and win32_*_test.cpp.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "platform/paths.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace zelvo::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The test folder's path in UTF-8, whatever the system's narrow code page.
std::string Utf8Folder(const TempDir& dir) {
    return Utf8FromPath(dir.path());
}

// A replace gives the target the new bytes in one step, whether or not a file
// had its name; the source name is gone. A source that is missing, or a
// folder in the target's place, fails with its reason and leaves both as
// they were.
TEST(RenameReplacing, ReplacesAnExistingFileOrMakesTheName) {
    for (const bool target_exists : {true, false}) {
        SCOPED_TRACE(target_exists ? "over an existing file" : "no file of that name");
        TempDir dir;
        const std::string from = dir.File("out.csv.part");
        const std::string to = dir.File("out.csv");
        WriteFileBytes(from, "new\r\n");
        if (target_exists) WriteFileBytes(to, "old and longer\r\n");
        int error = 0;
        ASSERT_TRUE(RenameReplacing(from, to, error)) << SystemErrorText(error);
        EXPECT_EQ(ReadFileBytes(to), "new\r\n");
        EXPECT_FALSE(fs::exists(from));
    }
    TempDir dir;
    WriteFileBytes(dir.File("kept"), "kept");
    int error = 0;
    EXPECT_FALSE(RenameReplacing(dir.File("missing"), dir.File("kept"), error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(ReadFileBytes(dir.File("kept")), "kept");

    fs::create_directory(dir.path() / "ID_01.jpg");
    error = 0;
    EXPECT_FALSE(RenameReplacing(dir.File("kept"), dir.File("ID_01.jpg"), error));
    EXPECT_EQ(error, EISDIR);  // one file's failure, not the folder's
    EXPECT_EQ(ReadFileBytes(dir.File("kept")), "kept");
}

// A full disk is a failure with the system's reason, never a success.
TEST(File, WriteAllReportsAFullDisk) {
    int error = 0;
    File file = File::Open("/dev/full", File::Access::kWriteExisting, error);
    if (!file.IsOpen()) GTEST_SKIP() << "no /dev/full here";
    EXPECT_FALSE(file.WriteAll("a line\r\n", error));
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(SystemErrorText(error), "No space left on device");
}

// Cutting a file back goes on writing at the cut; a file read whole comes back
// whole, also when it is larger than the first buffer. Bytes stay bytes: no
// line end is translated.
TEST(File, CutToAndReadAll) {
    TempDir dir;
    const std::string path = dir.File("out.csv");
    int error = 0;
    File file = File::Open(path, File::Access::kWriteNew, error);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.WriteAll("header\r\nline 1\r\nhalf a li", error));
    ASSERT_TRUE(file.CutTo(16, error));
    ASSERT_TRUE(file.WriteAll("line 2\r\n", error));
    ASSERT_TRUE(file.Sync(error));
    ASSERT_TRUE(file.Close(error));
    EXPECT_EQ(ReadFileBytes(path), "header\r\nline 1\r\nline 2\r\n");

    std::string big(200 * 1024 + 3, 'x');
    big[1000] = '\n';
    big[2000] = '\x1A';  // the end of a text file, once
    WriteFileBytes(path, big);
    File again = File::Open(path, File::Access::kRead, error);
    std::string read = "before:";
    ASSERT_TRUE(again.ReadAll(read, error));
    EXPECT_TRUE(read == "before:" + big);

    // Emptied when opened to write anew.
    ASSERT_TRUE(WriteFile(path, "short", error));
    EXPECT_EQ(ReadFileBytes(path), "short");
}

// A folder where a file is asked for, or a missing folder, is a failure with
// the reason that callers tell apart (a folder in a picture's place is that
// picture's failure; a missing folder is the folder's).
TEST(File, TellsAFolderInThePlaceFromAMissingFolder) {
    TempDir dir;
    fs::create_directory(dir.path() / "folder");
    int error = 0;
    std::string bytes;
    EXPECT_FALSE(ReadFile(dir.File("folder"), bytes, error));
    EXPECT_EQ(error, EISDIR);
    error = 0;
    EXPECT_EQ(OpenWriteStream(dir.File("folder"), error), nullptr);
    EXPECT_EQ(error, EISDIR);
    error = 0;
    EXPECT_FALSE(File::Open(dir.File("no/out.csv"), File::Access::kWriteNew, error).IsOpen());
    EXPECT_EQ(error, ENOENT);
    error = 0;
    EXPECT_EQ(OpenWriteStream(dir.File("no/ID_01.jpg"), error), nullptr);
    EXPECT_EQ(error, ENOENT);
    // A name longer than any file system takes.
    error = 0;
    EXPECT_EQ(OpenWriteStream(dir.File(std::string(300, 'n') + ".jpg"), error), nullptr);
    EXPECT_TRUE(error == ENAMETOOLONG || error == EINVAL) << SystemErrorText(error);

    EXPECT_TRUE(FolderTakesNewFiles(Utf8Folder(dir), error)) << SystemErrorText(error);
    EXPECT_FALSE(FolderTakesNewFiles(dir.File("no"), error));
    EXPECT_EQ(error, ENOENT);
    // Nothing made or left by any of these.
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// What must not write through a link refuses one and leaves its target alone.
TEST(File, RefusesASymbolicLinkWhereAskedTo) {
    TempDir dir;
    WriteFileBytes(dir.File("target"), "target");
    std::error_code made;
    fs::create_symlink(dir.path() / "target", dir.path() / "link", made);
    if (made) GTEST_SKIP() << "this user may make no symbolic link here: " << made.message();
    int error = 0;
    EXPECT_FALSE(
        File::Open(dir.File("link"), File::Access::kWriteExisting, error, File::Links::kRefuse)
            .IsOpen());
    EXPECT_EQ(error, ELOOP);
    error = 0;
    EXPECT_EQ(OpenWriteStream(dir.File("link"), error), nullptr);
    EXPECT_EQ(error, ELOOP);
    EXPECT_EQ(ReadFileBytes(dir.File("target")), "target");
}

// Files of a unique name: a new name each time, and the template shows the
// name made; a template without its six X is refused.
TEST(File, CreateUniqueMakesANewFileEachTime) {
    TempDir dir;
    std::string first = dir.File("page-XXXXXX");
    std::string second = first;
    int error = 0;
    File a = File::CreateUnique(first, error);
    File b = File::CreateUnique(second, error);
    ASSERT_TRUE(a.IsOpen() && b.IsOpen()) << SystemErrorText(error);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find("XXXXXX"), std::string::npos);
    EXPECT_TRUE(fs::exists(first) && fs::exists(second));
    EXPECT_TRUE(a.WriteAll("page", error) && a.Close(error));
    EXPECT_EQ(ReadFileBytes(first), "page");

    std::string in_missing_folder = dir.File("no/page-XXXXXX");
    EXPECT_FALSE(File::CreateUnique(in_missing_folder, error).IsOpen());
    EXPECT_EQ(error, ENOENT);
}

// The bytes are there for this process by the file's name, also after a
// move, and the name is gone with the object.
TEST(ScratchFile, HoldsItsBytesWhileItLives) {
    std::optional<ScratchFile> scratch = ScratchFile::Create("-----BEGIN CERTIFICATE-----\n");
    ASSERT_TRUE(scratch.has_value());
    const std::string path = scratch->path();
    EXPECT_EQ(ReadFileBytes(path), "-----BEGIN CERTIFICATE-----\n");
    ScratchFile moved = std::move(*scratch);
    scratch.reset();
    EXPECT_EQ(ReadFileBytes(moved.path()), "-----BEGIN CERTIFICATE-----\n");
    { const ScratchFile gone = std::move(moved); }
    int error = 0;
    EXPECT_FALSE(File::Open(path, File::Access::kRead, error).IsOpen());
}

// One holder at a time, also within one process; a released lock leaves no
// file; a lock file that cannot be made is a failure with its reason.
TEST(FileLock, OneHolderAtATime) {
    TempDir dir;
    const std::string path = dir.File("out.csv.lock");
    FileLock::Result result = FileLock::Result::kFailed;
    int error = 0;
    FileLock held = FileLock::Take(path, result, error);
    ASSERT_EQ(result, FileLock::Result::kTaken) << SystemErrorText(error);
    EXPECT_TRUE(held.Held());
    EXPECT_FALSE(FileLock::Take(path, result, error).Held());
    EXPECT_EQ(result, FileLock::Result::kBusy);

    FileLock moved = std::move(held);
    EXPECT_FALSE(held.Held());
    FileLock::Take(path, result, error);
    EXPECT_EQ(result, FileLock::Result::kBusy);
    moved.Release();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(FileLock::Take(path, result, error).Held());
    EXPECT_EQ(result, FileLock::Result::kTaken);
    EXPECT_FALSE(fs::exists(path));  // released as the lock went

    FileLock::Take(dir.File("no/out.csv.lock"), result, error);
    EXPECT_EQ(result, FileLock::Result::kFailed);
    EXPECT_EQ(error, ENOENT);
}

// A lock file is never made through a link.
TEST(FileLock, RefusesALink) {
    TempDir dir;
    std::error_code made;
    fs::create_symlink(dir.path() / "elsewhere", dir.path() / "linked.lock", made);
    if (made) GTEST_SKIP() << "this user may make no symbolic link here: " << made.message();
    FileLock::Result result = FileLock::Result::kTaken;
    int error = 0;
    FileLock::Take(dir.File("linked.lock"), result, error);
    EXPECT_EQ(result, FileLock::Result::kFailed);
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
}

// A path of a folder named in Japanese, longer than the 260 characters that
// some systems limit a plain path to, works for every file function, and
// comes back from the system as it went in.
TEST(Paths, JapaneseAndLongPathsWorkEverywhere) {
    TempDir dir;
    std::string folder = Utf8Folder(dir) + "/山田";
    while (folder.size() < 300) folder += "/フォルダ_0123456789";
    std::error_code ec;
    ASSERT_TRUE(fs::create_directories(PathFromUtf8(folder), ec)) << ec.message();
    ASSERT_TRUE(fs::is_directory(PathFromUtf8(folder), ec));
    EXPECT_EQ(Utf8FromPath(PathFromUtf8(folder)), folder);

    const std::string csv = folder + "/商品一覧.csv";
    const std::string part = csv + ".part";
    int error = 0;
    ASSERT_TRUE(WriteFile(part, "\"ID\"\r\n", error)) << SystemErrorText(error);
    ASSERT_TRUE(WriteFile(csv, "old", error));
    ASSERT_TRUE(RenameReplacing(part, csv, error)) << SystemErrorText(error);
    std::string bytes;
    ASSERT_TRUE(ReadFile(csv, bytes, error));
    EXPECT_EQ(bytes, "\"ID\"\r\n");
    EXPECT_TRUE(CanRead(csv));
    EXPECT_TRUE(FolderTakesNewFiles(folder, error)) << SystemErrorText(error);

    std::string unique = folder + "/画像.part-XXXXXX";
    EXPECT_TRUE(File::CreateUnique(unique, error).IsOpen()) << SystemErrorText(error);
    std::FILE* stream = OpenWriteStream(folder + "/ｱｲﾃﾑ_01.jpg", error);
    ASSERT_NE(stream, nullptr) << SystemErrorText(error);
    EXPECT_GE(std::fputs("\xFF\xD8\xFF\n", stream), 0);
    EXPECT_EQ(std::fclose(stream), 0);
    FileLock::Result result = FileLock::Result::kFailed;
    EXPECT_TRUE(FileLock::Take(csv + ".lock", result, error).Held()) << SystemErrorText(error);

    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(PathFromUtf8(folder))) {
        names.insert(Utf8FromPath(entry.path().filename()));
    }
    EXPECT_TRUE(names.count("商品一覧.csv"));
    EXPECT_TRUE(names.count(unique.substr(FileNameStart(unique))));
    EXPECT_TRUE(names.count("ｱｲﾃﾑ_01.jpg"));
    bytes.clear();
    EXPECT_TRUE(ReadFile(folder + "/ｱｲﾃﾑ_01.jpg", bytes, error));
    EXPECT_EQ(bytes, "\xFF\xD8\xFF\n");
    EXPECT_TRUE(RemoveFile(csv));
    EXPECT_FALSE(fs::exists(PathFromUtf8(csv)));
}

// The file name of a path starts after its last separator.
TEST(Paths, FileNameStartsAfterTheLastSeparator) {
    EXPECT_EQ(FileNameStart("out.csv"), 0u);
    EXPECT_EQ(FileNameStart("pictures/ID_01.jpg"), 9u);
    EXPECT_EQ(FileNameStart("/a/b/"), 5u);
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator('a'));
}

// This process runs.
TEST(Process, ThisProcessRuns) {
    EXPECT_TRUE(ProcessRunning(CurrentProcessId()));
    EXPECT_GT(CurrentProcessId(), 0);
}

}  // namespace
}  // namespace zelvo::platform

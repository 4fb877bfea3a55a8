/*
 * Tests for the launch checks that turn typed input into a seller ID, price bounds, an image
 * folder and a CSV path, and for the messages built from their errors. Each check returns an error
 * code with the cleaned value. Folder write tests make their checks inside RunWithReadOnlyFolder's
 * callback, then check again once the folder is writable.
 */
#include "launch/launch_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "support/read_only_folder.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

// Input is trimmed, then must be a bare number or an address whose path has a buyer segment
// followed by the ID, matched without regard to case, with or without .html, a trailing slash or a
// further page. Blank input is kSellerEmpty, not invalid, and the seller stays empty on any error.
TEST(NormaliseSeller, AcceptsAnIdOrASellerPageAddress) {
    struct Case {
        std::string text;
        LaunchError error;
        std::string seller;
    } cases[] = {
        {"123456", LaunchError::kNone, "123456"},
        {"  123456 ", LaunchError::kNone, "123456"},
        {"https://www.zelvo.com/buyer/123456.html", LaunchError::kNone, "123456"},
        {"https://www.zelvo.com/buyer/123456", LaunchError::kNone, "123456"},
        {"http://www.zelvo.com/buyer/123456.HTML", LaunchError::kNone, "123456"},
        {"https://www.zelvo.com/BUYER/123456/item_1.html", LaunchError::kNone, "123456"},
        {"https://www.zelvo.com/buyer/123456/", LaunchError::kNone, "123456"},
        {"", LaunchError::kSellerEmpty, ""},
        {"   ", LaunchError::kSellerEmpty, ""},
        {"https://www.zelvo.com/buyer", LaunchError::kSellerInvalid, ""},
        {"https://www.zelvo.com/buyer/", LaunchError::kSellerInvalid, ""},
        {"https://www.zelvo.com/item/5/", LaunchError::kSellerInvalid, ""},
        {"http", LaunchError::kSellerInvalid, ""},
        {"abc", LaunchError::kSellerInvalid, ""},
        {"0", LaunchError::kSellerInvalid, ""},
        {"12ab", LaunchError::kSellerInvalid, ""},
        {"https://www.zelvo.com/buyer/abc", LaunchError::kSellerInvalid, ""},
        {"-5", LaunchError::kNone, "-5"},  // any non-zero number passes
    };
    for (const Case& c : cases) {
        const SellerCheck check = NormaliseSeller(c.text);
        EXPECT_EQ(check.error, c.error) << c.text;
        EXPECT_EQ(check.seller, c.seller) << c.text;
    }
    EXPECT_EQ(LaunchMessage(LaunchError::kSellerInvalid), "出品者ID項目の入力が正しくありません。");
}

// When a swap happens, both bounds come back as plain numbers, so " 0300" and "200" become "200"
// and "300"; an empty bound means no swap.
TEST(SwapPriceBounds, SwapsOnlyWhenBothAreGivenAndReversed) {
    struct Case {
        std::string low, high, expected_low, expected_high;
    } cases[] = {
        {"5000", "1000", "1000", "5000"},
        {"1000", "5000", "1000", "5000"},
        {"5000", "", "5000", ""},
        {"", "1000", "", "1000"},
        {" 0300", "200", "200", "300"},
        {"abc", "100", "abc", "100"},  // "abc" counts as 0: not greater
    };
    for (const Case& c : cases) {
        std::string low = c.low, high = c.high;
        SwapPriceBounds(low, high);
        EXPECT_EQ(low, c.expected_low) << c.low << "-" << c.high;
        EXPECT_EQ(high, c.expected_high) << c.low << "-" << c.high;
    }
}

// The result is trimmed and ends in exactly one slash; a path naming a regular file is reported as
// missing, like one that does not exist.
TEST(CheckImageFolder, RequiresAnExistingFolderAndAddsTheSeparator) {
    test::TempDir dir;
    const std::string folder = platform::Utf8FromPath(dir.path());
    EXPECT_EQ(CheckImageFolder(" " + folder + " ").folder, folder + "/");
    EXPECT_EQ(CheckImageFolder(folder + "/").folder, folder + "/");
    EXPECT_EQ(CheckImageFolder("  ").error, LaunchError::kImageFolderEmpty);
    EXPECT_EQ(CheckImageFolder(folder + "/missing").error, LaunchError::kImageFolderMissing);
    test::WriteFileBytes(dir.File("file"), "x");
    EXPECT_EQ(CheckImageFolder(dir.File("file")).error, LaunchError::kImageFolderMissing);
}

TEST(CheckImageFolder, RefusesAFolderItCannotWriteTo) {
    test::TempDir dir;
    const std::string folder = dir.File("pics");
    std::filesystem::create_directory(folder);
    // The callback returns an empty string when every expectation held, or a description of the
    // first miss. Even with this error the folder comes back trimmed and ending in its slash.
    const test::ReadOnlyRun run = test::RunWithReadOnlyFolder(folder, [&folder]() -> std::string {
        const FolderCheck check = CheckImageFolder(" " + folder);
        if (check.error != LaunchError::kImageFolderNotWritable) {
            return "error " + std::to_string(static_cast<int>(check.error));
        }
        if (check.folder != folder + "/") return "folder " + check.folder;
        return {};
    });
    // When the folder could not be made read-only, the test is skipped with the reason given.
    if (!run.ran) GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(CheckImageFolder(folder).error, LaunchError::kNone);  // writable again
}

// Only the not-writable message names the folder, on a second line; kNone gives an empty text.
TEST(ComposeLaunchMessage, NamesTheFolderThatCannotBeWritten) {
    EXPECT_EQ(ComposeLaunchMessage(LaunchError::kImageFolderNotWritable, "/home/u/pics/"),
              "指定された商品画像保存フォルダに書き込むことができません。\n/home/u/pics/");
    EXPECT_EQ(ComposeLaunchMessage(LaunchError::kImageFolderMissing, "/home/u/pics/"),
              "指定された商品画像保存フォルダが見つかりません。");
    EXPECT_EQ(ComposeLaunchMessage(LaunchError::kNone, "/home/u/pics/"), "");
}

TEST(CsvName, ProposesAndCompletesTheFileName) {
    // There is no suffix when the first argument is true or the second is 0; otherwise the third
    // text follows an underscore, with its slash dropped.
    EXPECT_EQ(DefaultCsvName(true, 3, "A/B"), "ZELVO商品一覧.csv");
    EXPECT_EQ(DefaultCsvName(false, 0, "全カテゴリ"), "ZELVO商品一覧.csv");
    EXPECT_EQ(DefaultCsvName(false, 2, "ベビー/キッズ"), "ZELVO商品一覧_ベビーキッズ.csv");
    struct Case {
        std::string path, expected;
    } cases[] = {
        {"list", "list.csv"},
        {"list.txt", "list.txt.csv"},
        {"LIST.CSV", "LIST.CSV"},
        {"/tmp/a.b/list", "/tmp/a.b/list.csv"},
        {"/tmp/x.csv/out", "/tmp/x.csv/out.csv"},
        {"/tmp/.csv", "/tmp/.csv"},
    };
    // Only the file name is checked for a .csv ending, ignoring case: ".csv" in a folder name
    // doesn't count, "list.txt" gains ".csv", and a name that is just ".csv" is kept.
    for (const Case& c : cases) EXPECT_EQ(WithCsvExtension(c.path), c.expected) << c.path;
}

// A folder in the file's place is the file that cannot be opened; a folder
// that is not there is called missing, by its name.
TEST(CheckCsvPath, KeepsAnOldFileAndNamesWhatIsInTheWay) {
    test::TempDir dir;
    const std::string path = dir.File("old.csv");
    test::WriteFileBytes(path, "old");
    // An existing file passes with its bytes untouched, and a bare name's folder is ".".
    EXPECT_EQ(CheckCsvPath(path).error, LaunchError::kNone);
    EXPECT_EQ(test::ReadFileBytes(path), "old");  // replaced only by a job's whole new file
    EXPECT_EQ(CheckCsvPath(dir.File("new.csv")).error, LaunchError::kNone);  // nothing there
    EXPECT_EQ(CheckCsvPath("bare.csv").folder, ".");

    std::filesystem::create_directory(dir.File("folder.csv"));
    const CsvPathCheck folder = CheckCsvPath(dir.File("folder.csv"));
    EXPECT_EQ(folder.error, LaunchError::kCsvInUse);
    EXPECT_EQ(ComposeCsvPathMessage(folder),
              "選択されたファイルが他のアプリケーションで使用中の為\n開くことができませんでした。");

    // A missing parent and a parent that is a regular file are both a missing folder, and the
    // message names that parent path.
    for (const std::string& missing : {dir.File("missing/x.csv"), path + "/x.csv"}) {
        const CsvPathCheck check = CheckCsvPath(missing);
        EXPECT_EQ(check.error, LaunchError::kCsvFolderMissing) << missing;
        EXPECT_EQ(ComposeCsvPathMessage(check),
                  "保存先のフォルダが見つかりません。\n" +
                      std::filesystem::path(missing).parent_path().string());
    }
}

TEST(CheckCsvPath, NamesAFolderThatCannotBeWrittenWithTheReason) {
    test::TempDir dir;
    const std::string folder = dir.File("out");
    std::filesystem::create_directory(folder);
    const test::ReadOnlyRun run = test::RunWithReadOnlyFolder(folder, [&folder]() -> std::string {
        const CsvPathCheck check = CheckCsvPath(folder + "/list.csv");
        if (check.error != LaunchError::kCsvFolderNotWritable) {
            return "error " + std::to_string(static_cast<int>(check.error));
        }
        const std::string message = ComposeCsvPathMessage(check);
        // Expected: the fixed line, the folder on its own line, then the non-empty system reason
        // in parentheses.
        const std::string start = "保存先のフォルダに書き込むことができません。\n" + folder + "\n(";
        if (check.reason.empty() || message != start + check.reason + ")") return message;
        return {};
    });
    if (!run.ran) GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(CheckCsvPath(folder + "/list.csv").error, LaunchError::kNone);  // writable again
}

}  // namespace
}  // namespace zelvo

#include "engine/job_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/csv_file.h"
#include "engine/product_record.h"
#include "platform/paths.h"
#include "support/temp_dir.h"
#include "text/cp932_text.h"

namespace zelvo {
namespace {

// Every setting survives the settings file, whatever bytes it holds: CP932
// with a 0x5C trail byte, blanks at the ends, line breaks, "%", "=" and ",".
TEST(JobSettings, EverySettingComesBackAsItWas) {
    RetrievalJob job;
    job.CsvPath = "/home/u/取得 結果/list.csv";
    job.Word = Sjis(" 表示 %20 a=b\r\nc ");
    job.WordUtf8 = "♡ 表示 %20 a=b\r\nc";
    job.PriceMin = "100";
    job.PriceMax = "9000";
    job.Order = 3;
    job.Condition2 = job.Condition5 = true;
    job.Category = 2;
    job.CategoryName = Sjis("メンズファッション");
    job.CategoryList = {1, 4};
    job.CategoryTree = {{0, Sjis(" トップス, シャツ"), -1, 100201},
                        {1, Sjis(" ソ"), 0, 10020101},
                        {1, " ", 0, 9223372036854775807LL}};
    job.TopCategoryCode = "1002";
    job.CheckImage = true;
    job.ImageDir = "/pics/画像/";
    for (const bool lines_in_target : {false, true}) {
        const std::optional<StoredJob> back =
            ParseJobSettings(SerializeJobSettings(job, lines_in_target));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->lines_in_target, lines_in_target);
        EXPECT_EQ(SerializeJobSettings(back->job, lines_in_target),
                  SerializeJobSettings(job, lines_in_target));
        EXPECT_EQ(back->job.Word, job.Word);
        EXPECT_EQ(back->job.WordUtf8, job.WordUtf8);
        // The ticked categories are stored as the text that every .job holds.
        EXPECT_NE(SerializeJobSettings(job, lines_in_target).find("\r\nCategoryList=1,4,\r\n"),
                  std::string::npos);
        EXPECT_EQ(back->job.CategoryList, job.CategoryList);
        ASSERT_EQ(back->job.CategoryTree.size(), 3u);
        EXPECT_EQ(back->job.CategoryTree[0].Text, job.CategoryTree[0].Text);
        EXPECT_EQ(back->job.CategoryTree[2].CategoryCode, 9223372036854775807LL);
        EXPECT_FALSE(back->job.Resume);
    }
    RetrievalJob seller;
    seller.CsvPath = "s.csv";
    seller.CheckSeller = true;
    seller.Seller = "6700890";
    seller.Info = 2;
    const std::optional<StoredJob> back = ParseJobSettings(SerializeJobSettings(seller, false));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->job.CheckSeller);
    EXPECT_EQ(back->job.Seller, "6700890");
    EXPECT_EQ(back->job.Info, 2);
    EXPECT_EQ(back->job.Encoding, CsvEncoding::kShiftJis);
    // The encoding goes with the job, so that a resumed file goes on in it.
    seller.Encoding = CsvEncoding::kUtf8;
    const std::optional<StoredJob> utf8 = ParseJobSettings(SerializeJobSettings(seller, false));
    ASSERT_TRUE(utf8.has_value());
    EXPECT_EQ(utf8->job.Encoding, CsvEncoding::kUtf8);

    // Longer than a value of the user's settings file, encoded: still whole.
    RetrievalJob deep;
    deep.CsvPath = "/" + std::string(3000, 'd') + "/a.csv";
    deep.Word = std::string(701, '%');
    deep.ImageDir = std::string(1000, ' ');
    const std::optional<StoredJob> whole = ParseJobSettings(SerializeJobSettings(deep, false));
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->job.CsvPath, deep.CsvPath);
    EXPECT_EQ(whole->job.Word, deep.Word);
    EXPECT_EQ(whole->job.ImageDir, deep.ImageDir);

    // Before the check line, the last line, was written: not known to be whole.
    for (const char* text :
         {"", "[Job]\r\nFormat=1\r\nCsvPath=x\r\n", "[Job]\r\nFormat=2\r\nCsvPath=x\r\n",
          "[Job]\r\nFormat=1\r\n", "[Job]\r\nFormat=1\r\nCsvPath=x\r\n[Tree]\r\nNode0=1,2\r\n",
          "[Job]\r\nFormat=1\r\nCsvPath=x\r\nEncoding=utf-16\r\n"}) {
        EXPECT_FALSE(ParseJobSettings(text).has_value()) << text;
    }
}

// A settings file cut short at any byte, by a crash or a full disk, or
// changed in one byte, is refused, never read as a job with fewer settings
// or another file.
TEST(JobSettings, AFileCutShortOrChangedIsNotAJob) {
    test::TempDir dir;
    RetrievalJob job;
    job.CsvPath = dir.File("取得/out.csv");
    job.Word = Sjis("トート %");
    job.PriceMin = "100";
    job.Category = 1;
    job.CategoryName = Sjis("レディースファッション");
    job.CategoryList = {1};
    job.CategoryTree = {{0, Sjis(" バッグ"), -1, 100105}, {1, Sjis(" トート"), 0, 10010502}};
    job.CheckImage = true;
    job.ImageDir = dir.File("pictures") + "/";
    std::filesystem::create_directories(platform::PathFromUtf8(dir.File("取得")));
    std::string error;
    ASSERT_TRUE(SaveJobSettings(job, false, error)) << error;
    const std::string saved = test::ReadFileBytes(JobSettingsPath(job.CsvPath));
    ASSERT_TRUE(ParseJobSettings(saved).has_value());
    ASSERT_TRUE(LoadJobSettings(job.CsvPath).has_value());

    const std::string cut_path = dir.File("cut.csv");
    for (size_t length = 0; length < saved.size(); ++length) {
        const std::string cut = saved.substr(0, length);
        EXPECT_FALSE(ParseJobSettings(cut).has_value()) << "cut at " << length;
        test::WriteFileBytes(JobSettingsPath(cut_path), cut);
        EXPECT_FALSE(LoadJobSettings(cut_path).has_value()) << "cut at " << length;
    }
    for (size_t at = 0; at < saved.size(); at += 7) {
        std::string changed = saved;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_FALSE(ParseJobSettings(changed).has_value()) << "changed at " << at;
    }
    EXPECT_FALSE(ParseJobSettings(saved + "\r\n").has_value());
    EXPECT_FALSE(ParseJobSettings("\n" + saved).has_value());
}

TEST(JobSettings, AreSavedBesideTheCsvFile) {
    test::TempDir dir;
    RetrievalJob job;
    job.CsvPath = dir.File("out.csv");
    job.Word = "x";
    std::string error;
    ASSERT_TRUE(SaveJobSettings(job, true, error)) << error;
    EXPECT_EQ(JobSettingsPath(job.CsvPath), job.CsvPath + ".job");
    EXPECT_EQ(PartialCsvPath(job.CsvPath), job.CsvPath + ".part");
    const std::optional<StoredJob> loaded = LoadJobSettings(job.CsvPath);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->lines_in_target);
    EXPECT_EQ(loaded->job.Word, "x");
    EXPECT_FALSE(LoadJobSettings(dir.File("other.csv")).has_value());

    // A relative path is stored as the absolute one it stands for, so that a
    // resume from another folder knows the file.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::create_directories(dir.File("sub"));
    std::filesystem::current_path(dir.path());
    job.CsvPath = "./sub/../rel.csv";
    const bool saved = SaveJobSettings(job, false, error);
    const std::optional<StoredJob> relative = LoadJobSettings(job.CsvPath);
    std::filesystem::current_path(before);
    ASSERT_TRUE(saved) << error;
    ASSERT_TRUE(relative.has_value());
    EXPECT_EQ(relative->job.CsvPath, dir.File("rel.csv"));

    job.CsvPath = dir.File("missing/out.csv");
    EXPECT_FALSE(SaveJobSettings(job, false, error));
    EXPECT_NE(error.find("missing/out.csv.job"), std::string::npos) << error;
}

// What a resume reads back from a file that a crash cut off: the whole
// lines only, and the item ID of each line after the header.
TEST(JobSettings, WrittenLinesAreReadUpToTheLastWholeLine) {
    ProductRecord a;
    a.Column(Col::kItemId) = "A\"1";
    ProductRecord b;
    b.Column(Col::kItemId) = "B2";
    const std::string head = HeaderLine() + "\r\n";
    const std::string lines =
        head + ComposeProductLine(a) + "\r\n" + ComposeProductLine(b) + "\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        size_t whole;
        std::vector<std::string> ids;
        bool header;
    } cases[] = {
        {"empty", "", 0, {}, false},
        {"header only", head, head.size(), {}, true},
        {"two lines", lines, lines.size(), {"A\"1", "B2"}, true},
        {"cut in the last line", lines + "\"C3\",\"x", lines.size(), {"A\"1", "B2"}, true},
        {"cut before its LF",
         lines.substr(0, lines.size() - 1),
         lines.size() - 2 - ComposeProductLine(b).size(),
         {"A\"1"},
         true},
        {"not a file of ours", "a,b\r\n", 0, {}, false},
    };
    for (const Case& c : cases) {
        const WrittenLines written = ReadWrittenLines(c.bytes);
        EXPECT_EQ(written.has_header, c.header) << c.name;
        EXPECT_EQ(written.whole_bytes, c.whole) << c.name;
        EXPECT_EQ(written.item_ids, c.ids) << c.name;
    }
}

// A UTF-8 file: its header after the byte order mark; its IDs come back in
// CP932. Each encoding takes the other's file for none of its own.
TEST(JobSettings, WrittenLinesOfAUtf8File) {
    const std::string head = std::string(kUtf8Bom) + Cp932ToUtf8(HeaderLine()) + "\r\n";
    const std::string utf8 = head + "\"ソ1\",\"x\"\r\n\"B2\",\"y\"\r\n\"C";
    const WrittenLines written = ReadWrittenLines(utf8, CsvEncoding::kUtf8);
    EXPECT_TRUE(written.has_header);
    EXPECT_EQ(written.whole_bytes, utf8.size() - 2);
    EXPECT_EQ(written.item_ids, (std::vector<std::string>{Sjis("ソ1"), "B2"}));
    EXPECT_FALSE(ReadWrittenLines(utf8, CsvEncoding::kShiftJis).has_header);
    EXPECT_FALSE(ReadWrittenLines(HeaderLine() + "\r\n", CsvEncoding::kUtf8).has_header);
    EXPECT_FALSE(ReadWrittenLines(head.substr(3), CsvEncoding::kUtf8).has_header);
}

}  // namespace
}  // namespace zelvo

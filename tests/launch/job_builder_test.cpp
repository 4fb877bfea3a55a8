#include "launch/job_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/job_settings.h"
#include "platform/paths.h"
#include "support/read_only_folder.h"
#include "support/temp_dir.h"
#include "text/cp932_text.h"

namespace zelvo {
namespace {

MarketSettings Market() {
    MarketSettings market;
    market.base_address = "https://m.test/";
    market.ca_file = "/etc/extra-ca.pem";
    market.request_interval_ms = 40;
    return market;
}

std::vector<CategoryNode> Tree() {
    return {
        {100101, "トップス", {{10010101, "Tシャツ", {}}, {10010102, "ブラウス", {}}}},
        {100105, "バッグ", {{10010501, "トートバッグ", {}}}},
    };
}

TEST(FlattenCategoryTree, ListsEachSecondLevelNodeBeforeItsChildren) {
    const std::vector<CategoryTreeNode> nodes = FlattenCategoryTree(Tree());
    struct Expected {
        int level;
        const char* caption;
        int parent;
        long long code;
    } expected[] = {
        {0, " トップス", -1, 100101},      {1, " Tシャツ", 0, 10010101},
        {1, " ブラウス", 0, 10010102},     {0, " バッグ", -1, 100105},
        {1, " トートバッグ", 3, 10010501},
    };
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].Level, expected[i].level) << i;
        EXPECT_EQ(nodes[i].Text, Sjis(expected[i].caption)) << i;
        EXPECT_EQ(nodes[i].Parent, expected[i].parent) << i;
        EXPECT_EQ(nodes[i].CategoryCode, expected[i].code) << i;
    }
}

TEST(BuildRetrievalJob, MakesASearchJobFromTheInputs) {
    JobInputs in;
    in.Word = "  トート ";
    in.PriceMin = " 9000";
    in.PriceMax = "100 ";
    in.Order = 3;
    in.Condition2 = true;
    in.Condition5 = true;
    in.Category = 1;
    in.CategoryName = "レディースファッション";
    in.CategoryTree = Tree();
    // A second-level node ticked with its children, in any order: only
    // third-level nodes are searched, in tree order.
    in.CategoryList = {4, 0, 2, 1};
    in.CsvPath = "/out/list";

    const JobBuild build = BuildRetrievalJob(in, "/data/", Market());
    ASSERT_TRUE(build.job.has_value());
    const RetrievalJob& job = *build.job;
    EXPECT_FALSE(job.CheckSeller);
    EXPECT_EQ(job.CsvPath, "/out/list.csv");
    EXPECT_EQ(job.Word, Sjis("トート"));
    EXPECT_EQ(job.WordUtf8, "トート");
    EXPECT_TRUE(build.prices_swapped);
    EXPECT_EQ(build.price_min, "100");
    EXPECT_EQ(build.price_max, "9000");
    EXPECT_EQ(job.PriceMin, "100");
    EXPECT_EQ(job.PriceMax, "9000");
    EXPECT_EQ(job.Order, 3);
    EXPECT_EQ(std::vector<bool>(
                  {job.Condition1, job.Condition2, job.Condition3, job.Condition4, job.Condition5}),
              std::vector<bool>({false, true, false, false, true}));
    EXPECT_EQ(job.Category, 1);
    EXPECT_EQ(job.CategoryName, Sjis("レディースファッション"));
    EXPECT_EQ(job.CategoryList, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(job.CategoryTree.size(), 5u);
    EXPECT_EQ(job.TopCategoryCode, "");  // not given: ResolveTopCategoryCode looks it up
    EXPECT_FALSE(job.CheckImage);
    // Where the job reaches the marketplace and its page file.
    EXPECT_EQ(job.BaseAddress, "https://m.test/");
    EXPECT_EQ(job.CaFile, "/etc/extra-ca.pem");
    EXPECT_EQ(job.RequestIntervalMs, 40);
    EXPECT_EQ(job.PageFolder, "/data/db/");
    EXPECT_EQ(job.PageFilePath, "");  // the worker makes a file of its own there
}

// A stored job shown again gives the inputs that build the same job.
TEST(InputsOfJob, BuildTheSameJobAgain) {
    JobInputs in;
    in.Word = "♡トート";
    in.PriceMin = "100";
    in.Order = 2;
    in.Condition1 = in.Condition4 = true;
    in.Category = 1;
    in.CategoryName = "レディースファッション";
    in.CategoryTree = Tree();
    in.CategoryList = {4, 1};
    in.CsvPath = "/out/list.csv";
    for (const CsvEncoding encoding : {CsvEncoding::kShiftJis, CsvEncoding::kUtf8}) {
        in.Encoding = encoding;
        const JobBuild build = BuildRetrievalJob(in, "/data/", Market());
        ASSERT_TRUE(build.job.has_value());
        JobInputs again = InputsOfJob(*build.job);
        // The window has the lists; the keyword comes back as typed only
        // from a UTF-8 job (a Shift-JIS job holds "?" for the heart).
        again.CategoryTree = in.CategoryTree;
        again.CategoryName = in.CategoryName;
        EXPECT_EQ(again.Word, encoding == CsvEncoding::kUtf8 ? "♡トート" : "?トート");
        again.Word = in.Word;
        const JobBuild rebuilt = BuildRetrievalJob(again, "/data/", Market());
        ASSERT_TRUE(rebuilt.job.has_value());
        EXPECT_EQ(SerializeJobSettings(*rebuilt.job, false),
                  SerializeJobSettings(*build.job, false));
    }
}

// The launch gives a search of one top-level category its code, so that the
// worker never reads the database; a code the job carries (read with the list,
// or stored with an unfinished job) stays.
TEST(ResolveTopCategoryCode, GivesASearchOfOneTopLevelCategoryItsCode) {
    test::TempDir dir;
    SqliteDb db(dir.File("zlv_data.db"), SqliteDb::Mode::kCreate);
    db.Execute(
        "CREATE TABLE T01_Category1 (ID INTEGER PRIMARY KEY, CT1_Code INTEGER NOT NULL, "
        "CT1_Name TEXT NOT NULL);"
        "INSERT INTO T01_Category1 VALUES (1, 0, 'all'), (2, 1001, 'a'), (3, 1002, 'b');");
    struct Case {
        const char* name;
        bool seller;
        int category;
        const char* carried;
        const char* code;
    } cases[] = {
        {"a top-level category", false, 2, "", "1002"},
        {"a position the database lacks", false, 7, "", "0"},
        {"a code the job carries", false, 2, "1001", "1001"},
        {"all categories", false, 0, "", ""},
        {"a seller job", true, 2, "", ""},
    };
    for (const Case& c : cases) {
        RetrievalJob job;
        job.CheckSeller = c.seller;
        job.Category = c.category;
        job.TopCategoryCode = c.carried;
        EXPECT_EQ(LacksTopCategoryCode(job), c.code != std::string(c.carried)) << c.name;
        ResolveTopCategoryCode(job, db);
        EXPECT_EQ(job.TopCategoryCode, c.code) << c.name;
        EXPECT_FALSE(LacksTopCategoryCode(job)) << c.name;
    }
}

TEST(BuildRetrievalJob, ASellerJobCarriesNoSearchFilters) {
    JobInputs in;
    in.CheckSeller = true;
    in.Seller = " https://www.zelvo.com/buyer/123456.html ";
    in.Info = 1;
    in.Word = "ignored";
    in.PriceMin = "5";
    in.Category = 1;
    in.CategoryTree = Tree();
    in.CategoryList = {1};
    const JobBuild build = BuildRetrievalJob(in, "/data/", Market());
    ASSERT_TRUE(build.job.has_value());
    EXPECT_TRUE(build.job->CheckSeller);
    EXPECT_EQ(build.job->Seller, "123456");
    EXPECT_EQ(build.seller, "123456");
    EXPECT_EQ(build.job->Info, 1);
    EXPECT_EQ(build.job->Word, "");
    EXPECT_EQ(build.job->PriceMin, "");
    EXPECT_TRUE(build.job->CategoryList.empty());
}

TEST(BuildRetrievalJob, KeepsWhatItNormalisedWhenALaterCheckFails) {
    test::TempDir dir;
    struct Case {
        const char* name;
        bool seller_mode;
        const char* seller;
        const char* image_dir;  // nullptr: no pictures; "@": the temporary folder
        LaunchError error;
        const char* normalised_seller;
    } cases[] = {
        {"empty seller", true, "  ", nullptr, LaunchError::kSellerEmpty, ""},
        {"seller not a number", true, "abc", "@", LaunchError::kSellerInvalid, ""},
        {"seller kept, no folder", true, "77.html", "", LaunchError::kImageFolderEmpty, "77"},
        {"seller kept, missing folder", true, "77", "/no/such/folder",
         LaunchError::kImageFolderMissing, "77"},
        {"search, missing folder", false, "", "/no/such/folder", LaunchError::kImageFolderMissing,
         ""},
        {"all well", true, "77", "@", LaunchError::kNone, "77"},
    };
    for (const Case& c : cases) {
        JobInputs in;
        in.CheckSeller = c.seller_mode;
        in.Seller = c.seller;
        if (c.image_dir != nullptr) {
            in.CheckImage = true;
            in.ImageDir =
                std::string(c.image_dir) == "@" ? platform::Utf8FromPath(dir.path()) : c.image_dir;
        }
        const JobBuild build = BuildRetrievalJob(in, "/data/", Market());
        EXPECT_EQ(build.error, c.error) << c.name;
        EXPECT_EQ(build.job.has_value(), c.error == LaunchError::kNone) << c.name;
        EXPECT_EQ(build.seller, c.normalised_seller) << c.name;
        if (build.job && c.image_dir != nullptr) {
            EXPECT_EQ(build.job->ImageDir, platform::Utf8FromPath(dir.path()) + "/") << c.name;
            EXPECT_EQ(build.image_dir, platform::Utf8FromPath(dir.path()) + "/") << c.name;
        }
    }
}

TEST(BuildRetrievalJob, KeepsAFolderThatCannotBeWrittenForTheMessage) {
    test::TempDir dir;
    const std::string folder = dir.File("pics");
    std::filesystem::create_directory(folder);
    JobInputs in;
    in.CheckImage = true;
    in.ImageDir = folder;
    const test::ReadOnlyRun run = test::RunWithReadOnlyFolder(folder, [&]() -> std::string {
        const JobBuild build = BuildRetrievalJob(in, "/data/", Market());
        if (build.job) return "a job was built";
        if (build.error != LaunchError::kImageFolderNotWritable) return "another error";
        if (build.image_dir != folder + "/") return "folder " + build.image_dir;
        return {};
    });
    if (!run.ran) GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.failure, "");
}

// Options given with --resume that contradict the job are named. Two
// keywords that CP932 holds alike ("?" for a heart and for sparkles) still
// differ; a job stored before the typed keyword was kept compares by Word.
TEST(DifferingInputs, TellsKeywordsThatCp932HoldsAlikeApart) {
    const auto search = [](const std::string& word) {
        JobInputs in;
        in.Word = word;
        return *BuildRetrievalJob(in, "/data/", Market()).job;
    };
    const RetrievalJob heart = search("♡バッグ");
    EXPECT_EQ(heart.Word, search("✨バッグ").Word);
    EXPECT_EQ(DifferingInputs(search("✨バッグ"), heart), std::vector<std::string>{"word"});
    EXPECT_TRUE(DifferingInputs(search(" ♡バッグ "), heart).empty());
    RetrievalJob stored_before = heart;
    stored_before.WordUtf8.clear();
    EXPECT_TRUE(DifferingInputs(search("✨バッグ"), stored_before).empty());
    EXPECT_EQ(DifferingInputs(search("バッグ"), stored_before), std::vector<std::string>{"word"});
}

}  // namespace
}  // namespace zelvo

namespace zelvo {
namespace {

// What a resume finds beside a CSV file: the job's own settings, none,
// settings that are not whole, or settings of a job on another file.
TEST(FindUnfinishedJob, FinishesOnlyTheWholeSettingsOfThatVeryFile) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    fs::create_directories(dir.File("a"));
    fs::create_directories(dir.File("b"));
    // Where this user may make no symbolic link (Windows without the right
    // to, wine), the case of the link is left out and the test says so.
    std::error_code no_link;
    fs::create_directory_symlink(dir.File("a"), dir.File("link"), no_link);
    RetrievalJob job;
    // In the system's own form (its separators), as the settings keep it.
    job.CsvPath = platform::Utf8FromPath(dir.path() / "a" / "out.csv");
    job.Word = "x";
    std::string error;
    ASSERT_TRUE(SaveJobSettings(job, false, error)) << error;
    const std::string saved = test::ReadFileBytes(JobSettingsPath(job.CsvPath));
    // Copies of the same settings beside other files.
    test::WriteFileBytes(dir.File("a/other.csv.job"), saved);
    test::WriteFileBytes(dir.File("b/out.csv.job"), saved);
    test::WriteFileBytes(dir.File("a/cut.csv.job"), saved.substr(0, saved.find("CsvPath=") + 12));
    fs::create_directories(dir.File("a/folder.csv.job"));

    const std::filesystem::path before = fs::current_path();
    fs::current_path(dir.File("b"));
    struct Case {
        std::string csv;
        UnfinishedJobState state;
    };
    std::vector<Case> cases = {
        {dir.File("a/out.csv"), UnfinishedJobState::kReady},
        {"../a/out.csv", UnfinishedJobState::kReady},
        {dir.File("a/none.csv"), UnfinishedJobState::kNone},
        {dir.File("a/cut.csv"), UnfinishedJobState::kNotWhole},
        {dir.File("a/folder.csv"), UnfinishedJobState::kNotWhole},
        {dir.File("a/other.csv"), UnfinishedJobState::kOtherFile},
        {"out.csv", UnfinishedJobState::kOtherFile},  // b/out.csv
    };
    if (!no_link) cases.push_back({dir.File("link/out.csv"), UnfinishedJobState::kReady});  // a/
    std::vector<UnfinishedJob> found;
    for (const Case& c : cases) found.push_back(FindUnfinishedJob(c.csv));
    fs::current_path(before);

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(found[i].state, c.state) << c.csv;
        EXPECT_EQ(found[i].stored.has_value(), c.state == UnfinishedJobState::kReady) << c.csv;
        if (found[i].stored) {
            // The file asked about, which the resumed job writes.
            EXPECT_EQ(found[i].stored->job.CsvPath, c.csv);
            EXPECT_EQ(found[i].stored->job.Word, "x");
        }
        if (c.state == UnfinishedJobState::kOtherFile) {
            EXPECT_EQ(found[i].stored_csv_path, job.CsvPath) << c.csv;
        }
    }
    if (no_link) {
        GTEST_SKIP() << "the other cases ran; the folder through a symbolic link was not "
                        "tried, as this user may make no link here: "
                     << no_link.message();
    }
}

}  // namespace
}  // namespace zelvo

/*
 * Checks how a fetch command line becomes a retrieval job, and how a finished job becomes an exit
 * code and text. ParseFetchCommandLine turns argv into FetchOptions, or into an exit code and
 * output when it stops early. BuildFetchJob joins those options with a program folder, market
 * settings and optional category choices into a RetrievalJob, a message, warnings and an exit
 * code. ResumeContradiction compares the options given with --resume against a stored job, and
 * ClassifyOutcome, ExitCode, OutcomeMessage and JobSummary map the end of a job to what the user
 * sees. Message language is global state set by SetLanguage, so tests that check wording set it
 * first.
 */
#include "app/fetch_job.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/console_host.h"
#include "app/fetch_options.h"
#include "app/terminal_texts.h"
#include "launch/job_outcome.h"
#include "platform/paths.h"
#include "support/read_only_folder.h"
#include "support/temp_dir.h"
#include "text/cp932_text.h"

namespace zelvo {
namespace {

// Parses the given options as the program would, with a program name put in front as argv[0], and
// expects them to be accepted.
FetchOptions Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "zelvo-fetch");
    const ParsedCommandLine parsed =
        ParseFetchCommandLine(static_cast<int>(args.size()), args.data());
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; a refused line is reported with the parser's output and the test goes on.
    EXPECT_TRUE(parsed.options.has_value()) << parsed.output;
    // On refusal a default FetchOptions comes back, so the caller's checks fail visibly instead of
    // reading an empty optional.
    return parsed.options.value_or(FetchOptions{});
}

// --check-pages runs no job, so it needs no --out.
TEST(FetchCommandLine, CheckPagesNeedsNoOutFile) {
    // Parse insists the options come back, so this line shows the parser accepts --check-pages
    // without --out.
    const FetchOptions o = Parse({"--check-pages", "--word", "bag", "--seller", "123"});
    EXPECT_TRUE(o.check_pages);
    // With --check-pages, out stays an empty string rather than getting a default.
    EXPECT_TRUE(o.out.empty());
    EXPECT_EQ(o.inputs.Word, "bag");
    // --out alone is enough to parse, and check_pages is false unless the flag is given.
    EXPECT_FALSE(Parse({"--out", "x"}).check_pages);
}

// Market settings with only the base address set; everything else keeps its default.
MarketSettings Market(std::string base) {
    MarketSettings market;
    market.base_address = std::move(base);
    return market;
}

TEST(FetchCommandLine, NamesTheEncoding) {
    // With no --encoding the job writes Shift_JIS.
    EXPECT_EQ(Parse({"--out", "x"}).inputs.Encoding, CsvEncoding::kShiftJis);  // the default
    // Both spellings of UTF-8 map to the same value, so the name is matched without regard to
    // letter case.
    for (const auto& [name, encoding] :
         {std::pair{"shift-jis", CsvEncoding::kShiftJis}, std::pair{"utf-8", CsvEncoding::kUtf8},
          std::pair{"UTF-8", CsvEncoding::kUtf8}}) {
        const FetchOptions o = Parse({"--out", "x", "--encoding", name});
        EXPECT_EQ(o.inputs.Encoding, encoding) << name;
        // job_options_given lists only options that shape the job; --out is not among them.
        EXPECT_EQ(o.job_options_given, std::vector<std::string>{"--encoding"});
        // nullptr category choices are enough when no category option is given.
        const FetchJobSetup setup = BuildFetchJob(o, "/data/", Market("https://m.test/"), nullptr);
        ASSERT_TRUE(setup.job.has_value()) << setup.message;
        EXPECT_EQ(setup.job->Encoding, encoding);
    }
    // utf-16 is refused while parsing, before any job is built; the count 5 below includes
    // argv[0].
    const char* utf16[] = {"zelvo-fetch", "--out", "x", "--encoding", "utf-16"};
    const ParsedCommandLine refused = ParseFetchCommandLine(5, utf16);
    EXPECT_EQ(refused.exit_code, 2);
    // The refusal quotes the option together with its value.
    EXPECT_NE(refused.output.find("--encoding utf-16"), std::string::npos) << refused.output;
}

// Three top-level entries: position 0 has no code, positions 1 and 2 carry codes 1001 and 1002, so
// top_codes runs parallel to top_names. The tree holds two second-level nodes, each with
// third-level children whose codes begin with the parent's code.
CategoryChoices Choices() {
    CategoryChoices choices;
    choices.top_names = {"全カテゴリ", "レディースファッション", "Beauty"};
    choices.top_codes = {std::nullopt, 1001, 1002};
    // Flattened in order this gives five entries: 0 トップス, 1 Tシャツ, 2 ブラウス, 3 バッグ, 4 トートバッグ; the
    // tests below use these indexes.
    choices.tree = {
        {100101, "トップス", {{10010101, "Tシャツ", {}}, {10010102, "ブラウス", {}}}},
        {100105, "バッグ", {{10010501, "トートバッグ", {}}}},
    };
    return choices;
}

TEST(BuildFetchJob, BuildsASearchJobAsTheWindowWould) {
    // The word has blanks on both sides, the minimum is above the maximum, and the two categories
    // are given in reverse tree order.
    const FetchOptions o =
        Parse({"--out", "/tmp/list.txt", "--word", " バッグ ", "--price-min", "5000", "--price-max",
               "1000", "--order", "2", "--no-duty", "--top-category", "1", "--category", "10010501",
               "--category", "10010101"});
    const CategoryChoices choices = Choices();
    const FetchJobSetup setup = BuildFetchJob(o, "/data/", Market("https://m.test/"), &choices);
    ASSERT_TRUE(setup.job.has_value()) << setup.message;
    const RetrievalJob& job = *setup.job;
    // ".csv" is appended to an --out name that lacks it; the seller test below keeps "x.CSV", so
    // the extension is recognised in any letter case.
    EXPECT_EQ(job.CsvPath, "/tmp/list.txt.csv");
    // Pages go to the "db/" folder below the program folder that was passed in.
    EXPECT_EQ(job.PageFolder, "/data/db/");
    EXPECT_EQ(job.PageFilePath, "");  // the worker makes a file of its own there
    EXPECT_EQ(job.BaseAddress, "https://m.test/");
    // The word is trimmed and stored in CP932 bytes, as Sjis converts it.
    EXPECT_EQ(job.Word, Sjis("バッグ"));
    // 5000 and 1000 are swapped so that the minimum comes first.
    EXPECT_EQ(job.PriceMin, "1000");  // swapped
    EXPECT_EQ(job.PriceMax, "5000");
    EXPECT_EQ(job.Order, 2);
    // --no-duty is stored as Condition4.
    EXPECT_TRUE(job.Condition4);
    // Category is the position in top_names (1), not the code 1001.
    EXPECT_EQ(job.Category, 1);
    EXPECT_EQ(job.CategoryName, Sjis("レディースファッション"));
    // Looked up before the job starts: the worker never asks the database.
    EXPECT_EQ(job.TopCategoryCode, "1001");
    // Tree order, whatever the order on the command line.
    EXPECT_EQ(job.CategoryList, (std::vector<int>{1, 4}));
    // All five tree entries are kept, not only the chosen ones.
    ASSERT_EQ(job.CategoryTree.size(), 5u);
    // A third-level entry's text carries one leading blank.
    EXPECT_EQ(job.CategoryTree[4].Text, Sjis(" トートバッグ"));
    // Parent holds the flattened index of the parent entry, here 3 for バッグ.
    EXPECT_EQ(job.CategoryTree[4].Parent, 3);
    // Second-level entries are level 0.
    EXPECT_EQ(job.CategoryTree[3].Level, 0);
}

// What zelvo-fetch makes of a command line up to the start of the job: its
// exit code (0: the job would start) and everything it would print first.
struct Checked {
    // 0 only when a job would start; otherwise the parser's or the builder's code.
    int exit_code = 0;
    // The message followed by each warning on its own line.
    std::string text;
    // Empty whenever parsing or building refused the line.
    std::optional<RetrievalJob> job;
};

// Follows the program's own steps up to the start of the job: parse, fill the market settings,
// build with the sample category choices, then gather the message and warnings.
Checked Check(const std::vector<std::string>& args, const std::string& program_folder) {
    std::vector<const char*> argv = {"zelvo-fetch"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const ParsedCommandLine parsed =
        ParseFetchCommandLine(static_cast<int>(argv.size()), argv.data());
    // Parsing ended early, as for --help and --version (exit 0) or a malformed option (exit 2), so
    // there is no job and nothing else is checked.
    if (!parsed.options) return {parsed.exit_code, parsed.output, std::nullopt};
    MarketSettings market = Market("https://m.test/");
    // The CA file travels in the market settings, which is how BuildFetchJob can refuse a missing
    // file or a folder given as --ca-file.
    market.ca_file = parsed.options->ca_file.value_or("");
    const CategoryChoices choices = Choices();
    FetchJobSetup setup = BuildFetchJob(*parsed.options, program_folder, market, &choices);
    std::string text = setup.message;
    // Each warning gets its own newline, so case words can be found across them.
    for (const std::string& warning : setup.warnings) text += warning + "\n";
    return {setup.exit_code, text, std::move(setup.job)};
}

// Every check of the command line, in both languages: the exit code, and
// words of the message (the option and its value, then what is wrong).
TEST(FetchChecks, RefuseWithExitCodeTwoNamingTheOptionInTheUsersLanguage) {
    // pics is a writable folder for --images, out holds the usual target, and a folder named
    // out.csv lets --out name a folder.
    test::TempDir dir;
    const std::string d = platform::Utf8FromPath(dir.path());
    std::filesystem::create_directory(d + "/pics");
    std::filesystem::create_directory(d + "/out");
    std::filesystem::create_directory(d + "/out.csv");
    const std::string out = d + "/out/list.csv";
    // Each case lists words that must appear in the text, not the whole message, so wording can
    // change around them. Some cases are accepted: full-width digits and blanks around a price,
    // and a top category given by name.
    struct Case {
        std::vector<std::string> args;  // after --out (unless the case gives its own)
        int exit_code;
        std::vector<std::string> ja;
        std::vector<std::string> en;
        bool own_out = false;
    } cases[] = {
        {{}, 2, {"--out", "CSV ファイルを指定"}, {"--out is required"}, true},
        {{"--version"}, 0, {"zelvo-fetch 0."}, {"zelvo-fetch 0."}, true},
        {{"--help"},
         0,
         {"終了コード", "--category", "130"},
         {"Exit codes", "--category", "130"},
         true},
        {{"--no-such-flag"}, 2, {"--no-such-flag", "使えません"}, {"--no-such-flag", "--help"}},
        {{"--word"}, 2, {"--word の後に値"}, {"--word needs a value"}},
        {{"--order", "5"}, 2, {"--order 5", "0 から 4"}, {"--order 5", "from 0 to 4"}},
        {{"--order", "x"}, 2, {"--order x"}, {"--order x", "whole number"}},
        {{"--request-interval", "fast"},
         2,
         {"--request-interval fast", "整数"},
         {"--request-interval fast", "whole number"}},
        {{"--outage-wait", "1.5"},
         2,
         {"--outage-wait 1.5", "0 以上"},
         {"--outage-wait 1.5", "0 or more"}},
        {{"--price-min", "abc"},
         2,
         {"--price-min abc", "数字だけ"},
         {"--price-min abc", "digits only"}},
        {{"--price-max", "100,000"}, 2, {"--price-max 100,000"}, {"--price-max 100,000", "digits"}},
        {{"--price-min", "¥100000"}, 2, {"--price-min ¥100000"}, {"--price-min ¥100000"}},
        {{"--price-max", "12345678"}, 2, {"--price-max 12345678", "7 桁"}, {"at most 7"}},
        {{"--price-min", "１２０００", "--price-max", " 30000 "}, 0, {}, {}},
        {{"--word", std::string(31, 'a')}, 2, {"--word", "30 文字"}, {"--word", "at most 30"}},
        {{"--seller", "123", "--word", "bag"},
         2,
         {"--word は --seller と一緒には使えません"},
         {"--word cannot be used with --seller"}},
        {{"--seller", "123", "--category", "10010101", "--sale"},
         2,
         {"--sale, --category"},
         {"--sale, --category cannot be used with --seller"}},
        {{"--info", "1"}, 2, {"--info は --seller と一緒に"}, {"--info needs --seller"}},
        {{"--info", "3", "--seller", "1"}, 2, {"--info 3", "0 から 2"}, {"--info 3", "0 to 2"}},
        {{"--seller", " "}, 2, {"--seller:", "出品者ID"}, {"--seller:", "seller ID"}},
        {{"--seller", "https://www.zelvo.com/buyer/"},
         2,
         {"--seller https://www.zelvo.com/buyer/", "出品者ID"},
         {"--seller https://www.zelvo.com/buyer/", "seller ID"}},
        {{"--seller", "abc"}, 2, {"--seller abc"}, {"--seller abc"}},
        {{"--category", "abc"},
         2,
         {"--category abc", "コード"},
         {"--category abc", "category code"}},
        {{"--category", "10010101"},
         2,
         {"--top-category が必要"},
         {"--category needs --top-category"}},
        {{"--top-category", "9"},
         2,
         {"--top-category 9", "0 から 2"},
         {"--top-category 9", "0 to 2"}},
        {{"--top-category", "9999"}, 2, {"--top-category 9999"}, {"--top-category 9999"}},
        {{"--top-category", "Fashion"}, 2, {"--top-category Fashion"}, {"--top-category Fashion"}},
        {{"--top-category", "1", "--category", "100101"},
         2,
         {"--category 100101", "レディースファッション"},
         {"--category 100101 is not a third-level category of レディースファッション"}},
        {{"--top-category", "1001", "--category", "10010101", "10010502"},
         2,
         {"--category 10010502"},
         {"--category 10010502"}},
        {{"--images", " "}, 2, {"--images:", "フォルダを指定"}, {"--images:", "name the folder"}},
        {{"--images", d + "/no-such"},
         2,
         {"--images " + d + "/no-such", "フォルダがありません"},
         {"--images " + d + "/no-such: no such folder"}},
        {{"--images", out}, 2, {"--images " + out}, {"--images " + out}},
        {{"--out", d + "/missing/x.csv"},
         2,
         {"--out " + d + "/missing", "フォルダがありません"},
         {"--out " + d + "/missing: no such folder"},
         true},
        {{"--out", d + "/out.csv"},
         2,
         {"--out " + d + "/out.csv", "フォルダです"},
         {"--out " + d + "/out.csv: it is a folder"},
         true},
        {{"--ca-file", d + "/none.pem"},
         2,
         {"--ca-file " + d + "/none.pem", "ファイルがありません"},
         {"--ca-file " + d + "/none.pem: no such file"}},
        {{"--ca-file", d},
         2,
         {"--ca-file " + d, "ファイルではありません"},
         {"--ca-file " + d + ": not a file"}},
        {{"--images", d + "/pics", "--top-category", "レディースファッション"}, 0, {}, {}},
    };
    // The file that --images names above must exist for its "not a folder".
    test::WriteFileBytes(out, "");
    // The whole table runs once per language; the exit code must match in both, only the expected
    // words differ.
    for (const Language language : {Language::kJapanese, Language::kEnglish}) {
        SetLanguage(language);
        for (const Case& c : cases) {
            std::vector<std::string> args = c.args;
            // Cases without their own --out get the shared, valid target put in front, so the
            // check under test is the only thing wrong.
            if (!c.own_out) args.insert(args.begin(), {"--out", out});
            const Checked checked = Check(args, d + "/");
            std::string line;
            // The command line is rebuilt only to label failures.
            for (const std::string& arg : args) line += " " + arg;
            EXPECT_EQ(checked.exit_code, c.exit_code) << line << "\n" << checked.text;
            // A case with no words for the language checks only its exit code.
            for (const std::string& word : language == Language::kJapanese ? c.ja : c.en) {
                EXPECT_NE(checked.text.find(word), std::string::npos)
                    << line << "\nwants: " << word << "\ngot: " << checked.text;
            }
            // Cases that pass with no words are the accepted job lines (--help and --version have
            // words), and those must yield a job.
            if (c.exit_code == 0 && c.ja.empty()) {
                EXPECT_TRUE(checked.job.has_value()) << line << "\n" << checked.text;
            }
        }
    }
}

// --resume with options: an option left out takes the job's value, so only
// the options given that say otherwise are named; options of the other kind
// of job are named by what was given.
TEST(FetchResumeOptions, OnlyTheOptionsGivenThatContradictTheJobAreNamed) {
    test::TempDir dir;
    // A picture folder inside the temporary folder; elsewhere below is the temporary folder
    // itself, so a different folder.
    const std::string images = dir.File("pics");
    std::filesystem::create_directory(images);
    const std::string out = dir.File("job.csv");
    const std::string elsewhere = platform::Utf8FromPath(dir.path());
    const CategoryChoices choices = Choices();
    // Builds the settings of an earlier job from its options; value() throws if the build refuses
    // them.
    const auto job = [&](std::vector<const char*> args) {
        args.insert(args.begin(), {"--out", out.c_str()});
        const FetchOptions o = Parse(args);
        return BuildFetchJob(o, "/data/", Market("https://m.test/"), &choices).job.value();
    };
    const RetrievalJob search = job({"--word", "bag", "--order", "2", "--top-category", "1",
                                     "--category", "10010501", "--images", images.c_str()});
    const RetrievalJob seller = job({"--seller", "123", "--info", "2", "--encoding", "utf-8"});
    // named lists the options expected in the refusal, each after a blank and in the message's
    // order; nullptr means an empty refusal.
    struct Case {
        const char* name;
        const RetrievalJob* stored;
        std::vector<const char*> given;
        const char* named;  // nullptr: no contradiction
    } cases[] = {
        {"one search option, agreeing", &search, {"--word", "bag"}, nullptr},
        {"the top category alone, agreeing", &search, {"--top-category", "1"}, nullptr},
        {"one option that differs", &search, {"--word", "shoes", "--order", "2"}, " --word"},
        {"pictures elsewhere", &search, {"--images", elsewhere.c_str()}, " --images"},
        {"another category",
         &search,
         {"--top-category", "1", "--category", "10010101"},
         " --category"},
        {"a seller for a search", &search, {"--seller", "123", "--info", "1"}, " --seller --info"},
        {"the seller, agreeing", &seller, {"--seller", "123", "--info", "2"}, nullptr},
        {"the encoding alone, agreeing", &seller, {"--encoding", "utf-8"}, nullptr},
        {"another seller", &seller, {"--seller", "456", "--info", "2"}, " --seller"},
        {"a search for a seller", &seller, {"--word", "bag", "--sale"}, " --word --sale"},
        {"another encoding", &seller, {"--encoding", "shift-jis"}, " --encoding"},
    };
    // The expected refusal text below is the English one.
    SetLanguage(Language::kEnglish);
    for (const Case& c : cases) {
        // Options given with --resume are built into a job too, and that job is compared with the
        // stored one.
        std::vector<const char*> args = {"--out", out.c_str(), "--resume"};
        args.insert(args.end(), c.given.begin(), c.given.end());
        const FetchOptions o = Parse(args);
        const FetchJobSetup given = BuildFetchJob(o, "/data/", Market("https://m.test/"), &choices);
        // Even incomplete options such as --top-category alone must still build a job here.
        ASSERT_TRUE(given.job.has_value()) << c.name << ": " << given.message;
        // An empty string means nothing given contradicts the stored job. Options not given are
        // not compared at all, and options of the other kind of job are named just as they were
        // given.
        const std::string refusal = ResumeContradiction(o, *given.job, *c.stored);
        if (c.named == nullptr) {
            EXPECT_EQ(refusal, "") << c.name;
        } else {
            EXPECT_EQ(refusal,
                      "--resume: these options differ from the unfinished job's "
                      "settings:" +
                          std::string(c.named) + ". Leave them out or give the same values.")
                << c.name;
        }
    }
    // The same refusal in Japanese uses full-width punctuation and the same option name.
    SetLanguage(Language::kJapanese);
    const FetchOptions o = Parse({"--out", out.c_str(), "--resume", "--word", "shoes"});
    EXPECT_EQ(ResumeContradiction(
                  o, *BuildFetchJob(o, "/data/", Market("https://m.test/"), &choices).job, search),
              "--resume: 次のオプションが未完了の取得の設定と違います: --word。"
              "外すか同じ値にしてください。");
    // Language is global, so English is put back for the tests that follow.
    SetLanguage(Language::kEnglish);
}

TEST(FetchChecks, TakeTheWindowsValuesInTheirCommandLineForms) {
    test::TempDir dir;
    SetLanguage(Language::kEnglish);
    const std::string out = dir.File("x.csv");
    // Full-width digits and blanks, as a Japanese input method types them.
    Checked c = Check({"--out", out, "--price-min", "　１２０００", "--price-max", "900"},
                      platform::Utf8FromPath(dir.path()) + "/");
    ASSERT_TRUE(c.job) << c.text;
    EXPECT_EQ(c.job->PriceMin, "900");  // and swapped, as the window does
    EXPECT_EQ(c.job->PriceMax, "12000");

    // The top-level category by position, code or name (any letter case).
    for (const char* top : {"2", "1002", "Beauty", "beauty"}) {
        c = Check({"--out", out, "--top-category", top}, platform::Utf8FromPath(dir.path()) + "/");
        ASSERT_TRUE(c.job) << top << ": " << c.text;
        // Category stays the position, and the code comes from top_codes at that position.
        EXPECT_EQ(c.job->Category, 2) << top;
        EXPECT_EQ(c.job->TopCategoryCode, "1002") << top;
    }
    // Several codes after one --category, comma-separated or repeated alike.
    for (const std::vector<std::string>& codes :
         {std::vector<std::string>{"--category", "10010501", "10010101"},
          std::vector<std::string>{"--category", "10010501,10010101"},
          std::vector<std::string>{"--category", "10010501", "--category", "10010101"}}) {
        std::vector<std::string> args = {"--out", out, "--top-category", "1"};
        args.insert(args.end(), codes.begin(), codes.end());
        c = Check(args, platform::Utf8FromPath(dir.path()) + "/");
        ASSERT_TRUE(c.job) << c.text;
        EXPECT_EQ(c.job->CategoryList, (std::vector<int>{1, 4}));
        EXPECT_EQ(c.text, "");
    }
}

TEST(FetchChecks, WarnOfTheCategoriesBeyondTheFifthAndNameThem) {
    test::TempDir dir;
    std::vector<std::string> args = {"--out", dir.File("x.csv"), "--top-category", "1",
                                     "--category"};
    // Given last-first: the job keeps the first five in tree order.
    for (int code = 10010107; code >= 10010101; --code) args.push_back(std::to_string(code));
    std::vector<const char*> argv = {"zelvo-fetch"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const ParsedCommandLine parsed =
        ParseFetchCommandLine(static_cast<int>(argv.size()), argv.data());
    ASSERT_TRUE(parsed.options) << parsed.output;
    CategoryChoices choices = Choices();
    // The first second-level node gets seven children instead: flattened, it is entry 0 and its
    // children are entries 1 to 7.
    choices.tree[0].children.clear();
    for (int code = 10010101; code <= 10010107; ++code) {
        // code % 100 gives 1 to 7, so the names are "c1" to "c7".
        choices.tree[0].children.push_back({code, "c" + std::to_string(code % 100), {}});
    }
    for (const Language language : {Language::kJapanese, Language::kEnglish}) {
        SetLanguage(language);
        const FetchJobSetup setup =
            BuildFetchJob(*parsed.options, platform::Utf8FromPath(dir.path()) + "/",
                          Market("https://m.test/"), &choices);
        ASSERT_TRUE(setup.job) << setup.message;
        EXPECT_EQ(setup.job->CategoryList,
                  (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));  // the worker keeps five
        // Exactly one warning in either language, naming every category past the fifth.
        ASSERT_EQ(setup.warnings.size(), 1u);
        // The sixth and seventh appear as "code name" pairs separated by ", ".
        EXPECT_NE(setup.warnings[0].find("10010106 c6, 10010107 c7"), std::string::npos)
            << setup.warnings[0];
        // The fifth is kept, so it is not named.
        EXPECT_EQ(setup.warnings[0].find("10010105"), std::string::npos) << setup.warnings[0];
    }
}

TEST(BuildFetchJob, NamesThePictureFolderItCannotWriteTo) {
    test::TempDir dir;
    const std::string images = dir.File("pics");
    std::filesystem::create_directory(images);
    SetLanguage(Language::kEnglish);
    const FetchOptions o = Parse({"--out", "x", "--images", images.c_str()});
    // The lambda runs while the picture folder is read-only and returns an empty string when it
    // sees what it expects, or else a description of what went wrong.
    const test::ReadOnlyRun run = test::RunWithReadOnlyFolder(images, [&]() -> std::string {
        const FetchJobSetup setup = BuildFetchJob(o, platform::Utf8FromPath(dir.path()) + "/",
                                                  Market("https://m.test/"), nullptr);
        // A refusal means both no job and kExitInvalidInput.
        if (setup.job || setup.exit_code != kExitInvalidInput) return "not refused";
        const std::string expected =
            "--images " + images + ": not writable. Name an existing folder you can write to.";
        return setup.message == expected ? std::string() : "message " + setup.message;
    });
    // When the folder could not be made read-only, the helper reports that it did not run and the
    // test is skipped.
    if (!run.ran) GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.failure, "");
}

TEST(BuildFetchJob, NormalisesTheSellerAndThePictureFolder) {
    test::TempDir dir;
    const std::string images = platform::Utf8FromPath(dir.path());
    // The seller is given as a page address ending in its ID and ".html".
    const FetchOptions o =
        Parse({"--out", "x.CSV", "--seller", "https://www.zelvo.com/buyer/123456.html", "--info",
               "2", "--images", images.c_str()});
    const FetchJobSetup setup = BuildFetchJob(o, "/data/", Market("https://m.test/"), nullptr);
    ASSERT_TRUE(setup.job.has_value()) << setup.message;
    // A seller given turns on CheckSeller.
    EXPECT_TRUE(setup.job->CheckSeller);
    // Only the digits of the ID remain from the address.
    EXPECT_EQ(setup.job->Seller, "123456");
    EXPECT_EQ(setup.job->Info, 2);
    // An --out name already ending in ".CSV" gets no second extension.
    EXPECT_EQ(setup.job->CsvPath, "x.CSV");
    EXPECT_TRUE(setup.job->CheckImage);
    // The picture folder gets a trailing "/".
    EXPECT_EQ(setup.job->ImageDir, images + "/");
}

// Each row gives the worker's result and whether a stop was asked for. A stop turns only
// kLinesWritten into kStopped (130); a write failure or failure keeps its outcome and code even
// when stopped.
TEST(JobOutcome, MapsTheEndOfAJobToExitCodesAndMessages) {
    struct Case {
        JobOutcome job_result;
        bool stopped;
        JobOutcome outcome;
        int exit_code;
    } cases[] = {
        {JobOutcome::kLinesWritten, false, JobOutcome::kLinesWritten, 0},
        {JobOutcome::kNothingFound, false, JobOutcome::kNothingFound, 1},
        {JobOutcome::kUnreachable, false, JobOutcome::kUnreachable, 3},
        {JobOutcome::kWriteFailed, false, JobOutcome::kWriteFailed, 4},
        {JobOutcome::kWriteFailed, true, JobOutcome::kWriteFailed, 4},
        {JobOutcome::kFailed, false, JobOutcome::kFailed, 5},
        {JobOutcome::kFailed, true, JobOutcome::kFailed, 5},
        {JobOutcome::kLinesWritten, true, JobOutcome::kStopped, 130},
    };
    for (const Case& c : cases) {
        JobProgress progress;
        progress.JobResult = c.job_result;
        // ClassifyOutcome looks at JobResult and the stop flag; ExitCode then maps outcomes to 0,
        // 1, 3, 4, 5 and 130.
        const JobOutcome outcome = ClassifyOutcome(progress, c.stopped);
        EXPECT_EQ(outcome, c.outcome) << static_cast<int>(c.job_result);
        EXPECT_EQ(ExitCode(outcome), c.exit_code) << static_cast<int>(c.job_result);
    }
    // WriteError is shown on a second line in parentheses after the write-failure message.
    JobProgress progress;
    progress.WriteError = "cannot write /data/out.csv.part: No space left on device";
    EXPECT_EQ(OutcomeMessage(JobOutcome::kWriteFailed, progress),
              "ファイルに書き込むことができなかったため、取得を中止しました。\n"
              "(cannot write /data/out.csv.part: No space left on device)");
    EXPECT_EQ(OutcomeMessage(JobOutcome::kNothingFound, progress),
              "該当する商品情報は見つかりませんでした。");
    // A stopped job has no outcome message.
    EXPECT_EQ(OutcomeMessage(JobOutcome::kStopped, progress), "");
    // FailureText is used only by the kFailed message; the unreachable message below ignores it.
    progress.FailureText = "bad_alloc";
    EXPECT_EQ(OutcomeMessage(JobOutcome::kFailed, progress),
              "予期しないエラーにより取得を中止しました。\n(bad_alloc)");
    EXPECT_EQ(OutcomeMessage(JobOutcome::kUnreachable, progress),
              "サイトへのアクセスができませんでした。\n"
              "しばらく時間を置いてから再度実行してください。");

    progress.LinesWritten = 80;
    progress.ItemPagesUnanswered = 2;
    progress.PicturesSaved = 790;
    progress.PicturesFailed = 3;
    // 125400 ms is 125 whole seconds, which JobSummary shows as 2:05; the remaining 400 ms are
    // dropped.
    progress.ElapsedMs = 125400;
    EXPECT_EQ(JobSummary(progress),
              "80行書き込み、応答のない商品ページ 2件、画像 保存 790件・失敗 3件、所要時間 2:05");
}

}  // namespace
}  // namespace zelvo

// The terminal programs' messages, the progress line and its estimate.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "app/console_host.h"
#include "app/terminal_line.h"
#include "app/terminal_texts.h"
#include "engine/texts.h"
#include "platform/console.h"
#include "support/environment.h"
#include "support/temp_dir.h"
#include "text/cp932_text.h"

namespace zelvo {
namespace {

// Collects the distinct placeholders {1} to {9} found in a text as a set, so their order and
// repeats don't count; {0} and two-digit forms aren't matched.
std::set<std::string> Placeholders(const std::string& text) {
    std::set<std::string> found;
    const std::regex placeholder("\\{[1-9]\\}");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
         it != std::sregex_iterator(); ++it) {
        found.insert(it->str());
    }
    return found;
}

// Walks every Msg value from 0 up to kCount, then checks that SayIn fills the blanks in order in
// both languages, each language placing them where its own sentence needs them.
TEST(TerminalTexts, EveryMessageHasBothLanguagesWithTheSameBlanksToFill) {
    for (int i = 0; i < static_cast<int>(Msg::kCount); ++i) {
        const MessageRow& row = MessageRowOf(static_cast<Msg>(i));
        // MessageRowOf is looked up by the enum's number, so a row out of place would give one
        // message the text of another.
        EXPECT_EQ(static_cast<int>(row.id), i) << "the table's rows must follow Msg's order";
        EXPECT_NE(std::string(row.ja), "") << i;
        EXPECT_NE(std::string(row.en), "") << i;
        // Sets are compared, so one language may use a blank twice or in another order, but both
        // must use the same blanks.
        EXPECT_EQ(Placeholders(row.ja), Placeholders(row.en)) << row.en;
    }
    // {1} is "--order", {2} is "7", {3} is "0" and {4} is "4", giving "--order 7: … from 0 to 4."
    EXPECT_EQ(SayIn(Language::kEnglish, Msg::kWholeNumberInRange, {"--order", "7", "0", "4"}),
              "--order 7: give a whole number from 0 to 4.");
    EXPECT_EQ(SayIn(Language::kJapanese, Msg::kWholeNumberInRange, {"--order", "7", "0", "4"}),
              "--order 7: 0 から 4 までの整数を指定してください。");
}

// The cases show LC_ALL, then LC_MESSAGES, then LANG deciding: the first with a non-empty value
// wins, a value beginning with "ja" gives Japanese and any other value gives English.
TEST(TerminalTexts, TakeTheLanguageFromTheFirstLocaleVariableThatIsSet) {
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        Language language;
    };
    // With none set, the user's display language where the system keeps one
    // (Windows), else English.
    const Language unset = platform::UserInterfaceLanguage().rfind("ja", 0) == 0
                               ? Language::kJapanese
                               : Language::kEnglish;
    const Case cases[] = {
        {nullptr, nullptr, nullptr, unset},
        {nullptr, nullptr, "ja_JP.UTF-8", Language::kJapanese},
        {nullptr, nullptr, "ja", Language::kJapanese},
        {nullptr, nullptr, "C.UTF-8", Language::kEnglish},
        {"", "", "ja_JP.UTF-8", Language::kJapanese},  // empty counts as not set
        {nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", Language::kEnglish},
        {"ja_JP.eucJP", "en_US.UTF-8", "C", Language::kJapanese},
        {"C", nullptr, "ja_JP.UTF-8", Language::kEnglish},
    };
    for (const Case& c : cases) {
        // A null entry stands for the variable being unset, as the first case's expectation shows;
        // each case sets all three variables, so nothing carries over from the case before.
        test::SetEnvironment("LC_ALL", c.lc_all);
        test::SetEnvironment("LC_MESSAGES", c.lc_messages);
        test::SetEnvironment("LANG", c.lang);
        // The message shows "-" for an unset variable so that a failing case can be told apart.
        EXPECT_EQ(LanguageFromEnvironment(), c.language)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

// Wide characters take two columns ("全カテゴリ" has five, so 10), half-width katakana take one, and
// bytes that don't form a whole character take one each.
TEST(TerminalLine, CountsColumnsAsATerminalShowsThem) {
    EXPECT_EQ(DisplayWidth("abc"), 3);
    EXPECT_EQ(DisplayWidth("全カテゴリ"), 10);
    EXPECT_EQ(DisplayWidth("ｱｲ"), 2);        // half-width katakana
    EXPECT_EQ(DisplayWidth("１２"), 4);      // full-width digits
    EXPECT_EQ(DisplayWidth("\xE3\x81"), 2);  // a cut sequence: one column a byte
    EXPECT_EQ(FitToWidth("全カテゴリ", 10), "全カテゴリ");
    // At a width of 9, "全カテ" takes 6 and "…" takes 2, making 8; adding "ゴ" would make 10, so the
    // text is cut there.
    EXPECT_EQ(FitToWidth("全カテゴリ", 9), "全カテ…");
    EXPECT_EQ(FitToWidth("abcdef", 4), "ab…");  // "…" may show wide: counted so
    EXPECT_EQ(ClockText(0), "0:00");
    // The clock takes milliseconds: 125'400 is 125 whole seconds, shown as 2:05.
    EXPECT_EQ(ClockText(125'400), "2:05");
    // 3'725'000 ms is 3725 s, that is 1 hour 2 minutes 5 seconds; the hour field appears only when
    // it is not zero.
    EXPECT_EQ(ClockText(3'725'000), "1:02:05");
}

// A database that another program holds is busy: try again, not install again.
TEST(TerminalTexts, ABusyDatabaseIsToBeTriedAgain) {
    // The second argument picks the busy message over the missing-or-unusable one; the third goes
    // on its own line in parentheses.
    SetLanguage(Language::kEnglish);
    EXPECT_EQ(SayDatabaseProblem("/d/db/zlv_data.db", true, "database is locked"),
              "The category database /d/db/zlv_data.db is in use by another program. Wait a "
              "moment and run the command again.\n(database is locked)");
    EXPECT_EQ(SayDatabaseProblem("/d/db/zlv_data.db", false, "file is not a database"),
              "The category database /d/db/zlv_data.db is missing or unusable. Name the folder "
              "holding db/zlv_data.db with --data-dir, or install the program again.\n(file is "
              "not a database)");
    SetLanguage(Language::kJapanese);
    // An empty detail adds no second line.
    EXPECT_EQ(SayDatabaseProblem("/d/db/zlv_data.db", true, ""),
              "カテゴリデータベース /d/db/zlv_data.db は他のプログラムが使用中です。"
              "しばらく待ってから、もう一度実行してください。");
    // The language is process-wide, so English is set again for the tests that follow.
    SetLanguage(Language::kEnglish);
}

// Every width from 10 to 200 is tried in both languages; the line must fit within one column less
// than the width.
TEST(TerminalLine, NeverOutgrowsTheTerminalAndKeepsWhatMattersMost) {
    ProgressFigures figures;
    figures.done = 37;
    figures.total = 80;
    // 37 of 80 is 0.4625, shown as 46%.
    figures.fraction = 0.4625;
    figures.elapsed_ms = 61'000;
    // 192'000 ms is 3:12 left, and 61'000 ms is 1:01 taken.
    figures.left_ms = 192'000;
    figures.what = "(2/5) レディースファッション≫バッグ≫トートバッグ　接続待ち 0:12";
    for (const Language language : {Language::kJapanese, Language::kEnglish}) {
        SetLanguage(language);
        for (int columns = 10; columns <= 200; ++columns) {
            const std::string line = ComposeTerminalLine(figures, columns);
            EXPECT_LE(DisplayWidth(line), columns - 1) << columns << ": " << line;
            // From 40 columns up, the bar, the counts and the time left must survive, so any other
            // part is dropped before these are.
            if (columns >= 40) {
                EXPECT_EQ(line.rfind("[#", 0), 0u) << line;
                EXPECT_NE(line.find("37/80 46%"), std::string::npos) << line;
                EXPECT_NE(line.find(Say(Msg::kTimeLeft, {"3:12"})), std::string::npos) << line;
            }
            // Only from 120 columns up must the time taken and the caption's "トートバッグ" also appear.
            if (columns >= 120) {
                EXPECT_NE(line.find(Say(Msg::kTimeTaken, {"1:01"})), std::string::npos) << line;
                EXPECT_NE(line.find("トートバッグ"), std::string::npos) << line;
            }
        }
    }
    // A negative time left means there is no estimate yet, and it is shown as "--:--".
    figures.left_ms = -1;
    SetLanguage(Language::kEnglish);
    EXPECT_NE(ComposeTerminalLine(figures, 100).find("--:-- left"), std::string::npos);
}

// A console host on a file, with a clock and a width the test sets.
class ConsoleFixture : public ::testing::Test {
protected:
    // The width is fixed at 120 and the clock reads now_, so a test sets the time before each
    // call; "wb" empties the file, so each Start begins with empty output, and emplace replaces
    // any earlier host.
    void Start(ProgressStyle style) {
        file_ = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(file_, nullptr);
        ConsoleOptions options;
        options.style = style;
        options.columns = [] { return 120; };
        options.clock_ms = [this] { return now_; };
        host_.emplace(file_, options);
    }
    // Closing the file pushes buffered writes to disk before it is read back, so this call must
    // come after the host's last write.
    std::string Output() {
        std::fclose(file_);
        file_ = nullptr;
        return test::ReadFileBytes(path_);
    }
    // Closes the file when a test ended without calling Output.
    ~ConsoleFixture() override {
        if (file_ != nullptr) std::fclose(file_);
    }
    // The worker reading product `current` of `total` at `at_ms`.
    void Product(int current, int total, long long at_ms) {
        // now_ is set first, so that the host reads this time when it draws the update.
        now_ = at_ms;
        progress_.ItemTotal = total;
        progress_.ItemCurrent = current;
        host_->ShowProgressText(job_, progress_);
    }

    test::TempDir dir_;
    // dir_ is declared above path_, so the folder exists by the time the path is made from it.
    std::string path_ = dir_.File("stderr.txt");
    std::FILE* file_ = nullptr;
    long long now_ = 0;
    std::optional<ConsoleHost> host_;
    RetrievalJob job_;
    JobProgress progress_;
};

TEST_F(ConsoleFixture, EstimatesTheTimeLeftFromTheMeasuredProductsAndThePause) {
    SetLanguage(Language::kEnglish);
    // The pause between requests, which the estimate adds to its measured time per product.
    job_.RequestIntervalMs = 100;
    Start(ProgressStyle::kTerminal);
    progress_.SearchCount = 2;  // two categories
    progress_.StatusCaption = Sjis("トートバッグ");
    // Reset and then Step start the first of the two searches, which is shown as "(1/2)".
    host_->ShowProgressReset(progress_);
    host_->ShowProgressStep(progress_);
    Product(1, 10, 1000);  // the result page took a second
    EXPECT_NE(host_->LastLine().find("1/10 0% 0:01 taken 0:21 left"), std::string::npos)
        << host_->LastLine();
    Product(2, 10, 1500);
    Product(3, 10, 2000);  // half a second a product, measured
    // 8 to go here, then about 10 products and a result page in the second
    // search, half a second each.
    EXPECT_NE(host_->LastLine().find("3/10 10% 0:02 taken 0:10 left (1/2) トートバッグ"),
              std::string::npos)
        << host_->LastLine();
    host_->NotifyJobEnd(progress_);
    const std::string out = Output();
    // Redrawn in place, and erased at the end so that the summary comes next.
    EXPECT_EQ(out.find('\n'), std::string::npos);
    // The last four bytes are a carriage return and the ANSI "erase to end of line" sequence.
    EXPECT_EQ(out.substr(out.size() - 4), "\r\x1b[K");
}

// In the line style only the product update writes anything: the reset, the step and the job end
// add no lines.
TEST_F(ConsoleFixture, WritesALinePerUpdateOffATerminalAndNothingWhenQuiet) {
    SetLanguage(Language::kJapanese);
    Start(ProgressStyle::kLines);
    progress_.SearchCount = 5;
    progress_.StatusCaption = Sjis("全カテゴリ");
    host_->ShowProgressReset(progress_);
    host_->ShowProgressStep(progress_);
    Product(3, 80, 10);
    host_->NotifyJobEnd(progress_);
    EXPECT_EQ(Output(), "[1/5] 全カテゴリ : 3/80件 取得中\n");

    SetLanguage(Language::kEnglish);
    // Start again empties the file and replaces the host, while job_ and progress_ keep the values
    // set in the part before.
    Start(ProgressStyle::kLines);
    job_.CheckSeller = true;
    job_.Seller = "2300456";
    progress_.StatusCaption = SjisTexts().salesRecord;
    progress_.SearchCount = 30;  // a seller's bar counts the listing's entries
    host_->ShowProgressReset(progress_);
    // Four steps make the counter read [4/30], counted against SearchCount.
    for (int i = 0; i < 4; ++i) host_->ShowProgressStep(progress_);
    Product(4, 30, 20);
    EXPECT_EQ(Output(), "[4/30] seller 2300456, sales record: 4/30 products\n");

    // job_ is still set for the seller here; in the quiet style nothing is written, not even at
    // the job end.
    Start(ProgressStyle::kQuiet);
    Product(5, 30, 30);
    host_->NotifyJobEnd(progress_);
    EXPECT_EQ(Output(), "");
}

}  // namespace
}  // namespace zelvo

/*
 * Tests the category page reader, which works line by line on a page body. Category codes must be
 * plain positive numbers that fit. Second-level panel entries are read only inside the panel's
 * boxes. Third-level pages are read only from kThirdLevelFirstLine up to an end marker. The
 * helpers Lines, PanelEntry and Entry build CR LF page bodies so that each case can place markup
 * at exact line positions.
 */
#include "catalogue/category_page_reader.h"

#include <gtest/gtest.h>

#include "catalogue_fixture.h"

namespace zelvo {
namespace {

// Puts `filler` padding lines before the given lines, so a test can push its markup to or past a
// chosen line index, such as kThirdLevelFirstLine.
PageLines Lines(const std::vector<std::string>& lines, size_t filler = 0) {
    std::string body;
    for (size_t i = 0; i < filler; ++i) body += "<div class=\"sp\"></div>\r\n";
    for (const std::string& line : lines) body += line + "\r\n";
    return PageLines(std::move(body));
}

// Leading zeros are accepted ("007" gives 7), but zero, a sign, any non-digit, and a value past
// the int64 range (20 digits) all give no code.
TEST(CategoryCodeTest, OnlyPlainPositiveNumbersAreCodes) {
    const struct {
        const char* text;
        std::optional<std::int64_t> code;
    } cases[] = {
        {"100101", 100101},
        {"007", 7},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"1001); DELETE FROM T01_Category1; --", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    // Streaming the input text names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(ParseCategoryCode(c.text), c.code) << c.text;
}

TEST(PanelEntryTest, CodeAndParentLines) {
    const struct {
        const char* line;
        std::optional<std::int64_t> code;
    } codes[] = {
        {"  <a href=\"/r/-C100101/\"  ", 100101},
        {"<a href=\"/r/-c100101/\"", 100101},         // "C" goes in either case
        {"<a href=\"/r/C100101/\"", std::nullopt},    // no "-"
        {"<a href=\"/r/-C100101/\">", std::nullopt},  // ">" left over: not a number
        {"<a href=\"/r/-C1001'); DROP TABLE T02_Category2; --/\"", std::nullopt},
    };
    for (const auto& c : codes) EXPECT_EQ(ReadPanelEntryCode(c.line), c.code) << c.line;

    const struct {
        const char* line;
        std::optional<std::int64_t> code;
    } parents[] = {
        {"  par=\"1001\"", 1001},
        {"par=\"1001", 1001},
        {"data-par=\"1001\"", std::nullopt},  // does not start with "par"
        {"par=1001", std::nullopt},           // no quoted value
        {"par=\"\"", std::nullopt},
    };
    for (const auto& c : parents) EXPECT_EQ(ReadPanelEntryParentCode(c.line), c.code) << c.line;
}

// Lays out one panel entry over eight lines: the code line is second, the parent line third, and
// the name four lines below the code line.
std::vector<std::string> PanelEntry(const std::string& code_line, const std::string& parent_line,
                                    const std::string& name) {
    return {"<li class=\"cell_1\">", code_line, parent_line, "class=\"link\">", "<span>", name,
            "</span></a>",           "</li>"};
}

// Expected rows hold the parent code, the entry code and the name. Markup such as <b> is stripped
// from the name. Entries lacking a hyphenated code or a "par" line are dropped. A second inbox
// after a title is read too, and nothing after the list-link line is read.
TEST(SecondLevelPanelTest, ReadsTheEntriesInsideTheBoxOnly) {
    std::vector<std::string> page = {"<ul class=\"n_search_CatContBox\">"};
    auto add = [&](const std::vector<std::string>& lines) {
        page.insert(page.end(), lines.begin(), lines.end());
    };
    add(PanelEntry("<a href=\"/r/-C900101/\"", "par=\"9001\"", "箱の外"));  // before the box
    add({"<ul class=\"n_search_CatContBox_inbox\">"});
    add(PanelEntry("<a href=\"/r/-C100101/\"", "par=\"1001\"", "<b>トップス</b>"));
    add(PanelEntry("<a href=\"/r/C100102/\"", "par=\"1001\"", "ハイフンなし"));
    add(PanelEntry("<a href=\"/r/-C100103/\"", "data-par=\"1001\"", "親なし"));
    add({"</ul>", "<p class=\"n_search_CatContBox_ttl\">メンズ</p>",
         "<ul class=\"n_search_CatContBox_inbox\">"});
    add(PanelEntry("<a href=\"/r/-C100201/\"", "par=\"1002\"", "Levi's"));
    add(PanelEntry("<a href=\"/r/-C100202/\"", "par=\"1002\"", "ニット, セーター"));
    add({"<p class=\"search_popup_Listlink\"><a href=\"/r/\">一覧</a></p>"});
    add(PanelEntry("<a href=\"/r/-C100203/\"", "par=\"1002\"", "パネルの後"));

    EXPECT_EQ(ReadSecondLevelPanel(Lines(page)),
              (std::vector<Category2Row>{{1001, 100101, "トップス"},
                                         {1002, 100201, "Levi's"},
                                         {1002, 100202, "ニット, セーター"}}));
}

// The name sits four lines below the code line. Head stops one line short of it, so the entry is
// dropped; adding the name line makes it count.
TEST(SecondLevelPanelTest, AnEntryCloserThanFiveLinesToTheEndIsIgnored) {
    const std::vector<std::string> head = {"<ul class=\"n_search_CatContBox_inbox\">",
                                           "<li class=\"cell_1\">",
                                           "<a href=\"/r/-C100101/\"",
                                           "par=\"1001\"",
                                           "x",
                                           "y"};
    std::vector<std::string> complete = head;
    complete.push_back("トップス");
    EXPECT_TRUE(ReadSecondLevelPanel(Lines(head)).empty());
    EXPECT_EQ(ReadSecondLevelPanel(Lines(complete)).size(), 1u);
}

TEST(ThirdLevelEntryTest, CodeAndName) {
    const struct {
        const char* line;
        std::optional<ThirdLevelEntry> entry;
    } cases[] = {
        {"<li class=\"ftsS\"><a href=\"/r/-C10010101/\">Tシャツ・カットソー</a></li>",
         ThirdLevelEntry{10010101, "Tシャツ・カットソー"}},
        {"<li class=\"ftsS\"><a href=\"/r/-c10010101/\">501's</a></li>",
         ThirdLevelEntry{10010101, "501's"}},
        // The wave dash as the pages write it (U+301C) is stored as "～" (U+FF5E).
        {"<li class=\"ftsS\"><a href=\"/r/-C10020101/\">ロンパース（〜70cm）</a></li>",
         ThirdLevelEntry{10020101, "ロンパース（～70cm）"}},
        // A character CP932 cannot hold comes through as "?", which becomes "～".
        {"<li class=\"ftsS\"><a href=\"/r/-C5/\">A😀B</a></li>", ThirdLevelEntry{5, "A～B"}},
        // Visible text that still holds ">" keeps only what follows it.
        {"<li class=\"ftsS\"><a href=\"/r/-C7/\" title=\"a>b\">名前</a></li>",
         ThirdLevelEntry{7, "名前"}},
        {"<li class=\"ftsS\"><a href=\"/r/C7/\">ハイフンなし</a></li>", std::nullopt},
        {"<li class=\"ftsS\">-C7 スラッシュなし</li>", std::nullopt},
        {"<li class=\"ftsS\"><a href=\"/r/-Cabc/\">数字でない</a></li>", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto entry = ReadThirdLevelEntry(c.line);
        // ASSERT rather than EXPECT, so a case that finds no entry stops before *entry
        // dereferences an empty optional.
        ASSERT_EQ(entry.has_value(), c.entry.has_value()) << c.line;
        if (entry) {
            EXPECT_EQ(*entry, *c.entry) << c.line;
        }
    }
}

// kEnd marks where a third-level page ends; kList opens the list whose entries are read.
constexpr const char* kEnd = "<div class=\"keyword_hit_area\">";
constexpr const char* kList = "<ul class=\"cate-3-filter-list\">";

// Builds one list line; `attrs` lets a case mark an entry as selected or give it an extra class.
std::string Entry(int code, const std::string& name, const std::string& attrs = "class=\"ftsS\"") {
    return "<li " + attrs + "><a href=\"/r/-C" + std::to_string(code) + "/\">" + name + "</a></li>";
}

// Only entries 2 and 5 survive. Excluded are the entry before kList, the selected one (the
// parent's own code), the "ftsS on" one, the one not at the start of its line, and the one after
// kEnd. Each row also carries the parent's two codes.
TEST(ThirdLevelPageTest, ReadsTheListFromLine2000ToTheEndMarker) {
    const Category2Row parent{1001, 100101, "トップス"};
    const std::vector<std::string> tail = {
        "<ul class=\"other\">",
        Entry(1, "リストの前"),
        kList,
        Entry(100101, "すべて", "class=\"ftsS\" data-state=\"selected\""),
        Entry(2, "Tシャツ"),
        Entry(3, "似た印", "class=\"ftsS on\""),
        "<p>" + Entry(4, "行頭でない") + "</p>",
        Entry(5, "シャツ"),
        "</ul>",
        kEnd,
        Entry(6, "終わりの後"),
    };
    // An early copy of the same list, inside the lines that are skipped.
    std::vector<std::string> page(tail);
    const size_t filler = kThirdLevelFirstLine - tail.size();
    page.insert(page.end(), tail.begin(), tail.end());

    const ThirdLevelPage read = ReadThirdLevelPage(Lines(page, filler), parent);
    EXPECT_TRUE(read.ended);
    EXPECT_EQ(read.rows, (std::vector<Category3Row>{{1001, 100101, 2, "Tシャツ"},
                                                    {1001, 100101, 5, "シャツ"}}));
}

// When kEnd follows a list with no usable entry, one placeholder row reuses the parent's code and
// name as its third-level code and name. Code 0 is not a code, so that case gets the placeholder
// too. Without kEnd, ended is false, no placeholder is added, and any entries read are still
// returned.
TEST(ThirdLevelPageTest, PlaceholderOnlyWhenTheEndMarkerFollowsAnEmptyList) {
    const Category2Row parent{1004, 100404, "香水, フレグランス"};
    const std::vector<Category3Row> placeholder = {{1004, 100404, 100404, "香水, フレグランス"}};
    const std::string selected = Entry(100404, "すべて", "class=\"ftsS\" data-state=\"selected\"");
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool ended;
        std::vector<Category3Row> rows;
    } cases[] = {
        {"empty list", {kList, "</ul>", kEnd}, true, placeholder},
        {"selected entry only", {kList, selected, "</ul>", kEnd}, true, placeholder},
        {"entries without codes", {kList, Entry(0, "ゼロ"), "</ul>", kEnd}, true, placeholder},
        {"no marker", {kList, "</ul>"}, false, {}},
        {"entries, no marker", {kList, Entry(9, "ミスト")}, false, {{1004, 100404, 9, "ミスト"}}},
    };
    for (const auto& c : cases) {
        const ThirdLevelPage read =
            ReadThirdLevelPage(Lines(c.lines, kThirdLevelFirstLine), parent);
        EXPECT_EQ(read.ended, c.ended) << c.name;
        EXPECT_EQ(read.rows, c.rows) << c.name;
    }
    // The same lines before line 2000 are not read at all.
    EXPECT_TRUE(ReadThirdLevelPage(Lines({kList, "</ul>", kEnd}, 10), parent).rows.empty());
}

}  // namespace
}  // namespace zelvo

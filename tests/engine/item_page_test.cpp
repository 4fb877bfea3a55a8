// The line dispatch, the product's own columns and the bounded walks.
#include "engine/item_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/item_test_support.h"
#include "web/marketplace.h"

namespace zelvo {
namespace {

using test::ExpectColumns;
using test::Extract;
using test::FixturePage;
using test::PageOf;
using test::StopAfter;
using test::U;

// --- The small fixture pages, one per rule family ---------------------------

TEST(ItemPageFixtures, LabelRulesFillTheirColumns) {
    // Each pair names a column and the text the label fixture must give there; the doubled "≫" in
    // column 4 comes from an empty category link, which still adds its separator.
    const ProductRecord record = Extract(FixturePage("item_labels.html"));
    ExpectColumns(record, {
                              {2, "トート&バッグ  ”限定” ブラック"},
                              {3, "Ardenne&Co Rene"},
                              {4, "メンズ≫≫Tシャツ～カットソー"},
                              {5, "2024年秋冬"},
                              {6, "新作"},
                              {9, "メンズ、コットン"},
                              {13, "AB-123"},
                              {15, "2024年02月29日 まで"},
                              {16, "フランス パリ"},
                              {17, "大阪府"},
                              {18, "クレジットカード、銀行振込"},
                          });
}

TEST(ItemPageFixtures, PriceColourAndSizeRulesFillTheirColumns) {
    // Columns 7 and 12 end in "、" because an empty colour line and an empty price note each still
    // add an entry, as the colour and price note tests below show.
    const ProductRecord record = Extract(FixturePage("item_product.html"));
    ExpectColumns(record, {
                              {7, "ネイビー、グレー、"},
                              {8, "Ｓ～Ｍ着丈60cm 身幅45cm、Ｌ"},
                              {10, "参考価格 &yen;20,000"},
                              {11, "\\12,800"},
                              {12, "送料込、関税負担なし、 発送、"},
                          });
    // The yen sign is the single byte 0x5C.
    EXPECT_EQ(record.Column(11),
              "\x5C"
              "12,800");
}

TEST(ItemPage, EmptyPageGivesOnlyItemIdAndAddress) {
    // With no lines at all, only column 1 (the item ID "10000001") and column 54 (the item page
    // address built from the test base) are filled.
    const ProductRecord record = Extract(PageLines{});
    ExpectColumns(record, {});
    EXPECT_EQ(record.Column(1), "10000001");
    EXPECT_EQ(record.Column(54), "https://www.zelvo.test/item/10000001/");
}

TEST(ItemPage, PageWithoutMarkersGivesOnlyItemIdAndAddress) {
    // Markup without any marker gives the same two columns, so ordinary tags alone never fill a
    // column.
    ExpectColumns(Extract(PageOf({"<html>", "<body>", "<p>商品</p>", "</body>", "</html>"})), {});
}

// --- Product name ------------------------------------------------------------

TEST(ItemPageName, LaterHeadingReplacesEarlierOne) {
    // The second heading is indented and carries attributes, but trimming still gives it the head
    // "<h1", and the later heading overwrites the earlier name.
    const auto page =
        PageOf({"<h1>初めの名前</h1>", "<div>", "  <h1 class=\"x\">次の名前</h1>  ", "</div>"});
    EXPECT_EQ(U(Extract(page), 2), "次の名前");
}

TEST(ItemPageName, TakesNextLineWhenHeadingLineHasNoText) {
    // The heading line has no text of its own, so the name comes from the next line, with its
    // "</h1>" tag stripped.
    EXPECT_EQ(U(Extract(PageOf({"<h1 class=\"item\">", "名前</h1>", "</div>"})), 2), "名前");
    // The heading line is the last line: nothing to fall back on.
    EXPECT_EQ(U(Extract(PageOf({"<div>", "<h1 class=\"item\">"})), 2), "");
}

TEST(ItemPageName, NormalisesInOrder) {
    struct Case {
        const char* line;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"<h1>A&amp;B</h1>", "A&B"},
        {"<h1>A&AMP;B &Quot;C&QUOT;</h1>", "A&B ”C”"},
        {"<h1>It&#x27;s</h1>", "It's"},
        {"<h1>\xE3\x80\x80"
         "全角　空白\xE3\x80\x80</h1>",
         "全角 空白"},                            // ideographic spaces
        {"<h1>絵文字😀なし?</h1>", "絵文字なし"},  // "?" removed
        {"<h1>&amp;quot;</h1>", "”"},             // each replacement works on the one before
        {"<h1>&amp;amp;</h1>", "&amp;"},          // but never re-scans its own output
    };
    // The trailing "</div>" line gives the heading a next line; the streamed input line names the
    // failing case.
    for (const Case& c : cases) {
        EXPECT_EQ(U(Extract(PageOf({c.line, "</div>"})), 2), c.name) << c.line;
    }
}

// --- The label lines ---------------------------------------------------------

TEST(ItemPageLabels, MatchOnlyQuotedPt1OrPt2) {
    struct Case {
        const char* dt;
        bool matches;
    };
    // The dt tag must carry the class exactly "pt1" or "pt2" in double quotes, wherever the
    // attribute stands; unquoted, single-quoted or multi-class values do not match. Only a match
    // lets the theme value on line j+1 reach column 6.
    const std::vector<Case> cases = {
        {"<dt class=\"pt1\">テーマ</dt>", true},
        {"<dt class=\"pt2\">テーマ</dt>", true},
        {"<dt id=\"x\" class=\"pt2\" >テーマ</dt>", true},
        {"<dt class=pt1>テーマ</dt>", false},
        {"<dt class=\"pt1 wide\">テーマ</dt>", false},
        {"<dt class=\"wide pt2\">テーマ</dt>", false},
        {"<dt class=\"pt3\">テーマ</dt>", false},
        {"<dt class='pt1'>テーマ</dt>", false},
        {"<dd class=\"pt1\">テーマ</dd>", false},  // head is not "<dt"
    };
    for (const Case& c : cases) {
        const auto page = PageOf({c.dt, "<dd>ヴィンテージ</dd>", "</dl>"});
        EXPECT_EQ(U(Extract(page), 6), c.matches ? "ヴィンテージ" : "") << c.dt;
    }
}

TEST(ItemPageLabels, LabelMayStandOnTheNextLine) {
    // The dt line has no text, so the label is read from line j+1; the season is still taken from
    // line j+2, counted from the dt line.
    const auto page =
        PageOf({"<dt class=\"pt1\">", "シーズン</dt>", "<dd>2024年春夏</dd>", "</dl>"});
    EXPECT_EQ(U(Extract(page), 5), "2024年春夏");
}

TEST(ItemPageLabels, LabelMustEqualTheWholeText) {
    // The full-width colon makes "テーマ：" unequal to the label, so "x" is never used and only the
    // second block sets the theme.
    const auto page = PageOf({"<dt class=\"pt1\">テーマ：</dt>", "<dd>x</dd>",
                              "<dt class=\"pt1\">テーマ </dt>", "<dd>y</dd>", "</dl>"});
    // "テーマ " is trimmed by CleanLineText and matches; "テーマ：" does not.
    EXPECT_EQ(U(Extract(page), 6), "y");
}

TEST(ItemPageLabels, SecondLabelOfTheSameKindReplaces) {
    // A pt2 label of the same kind later on the page overwrites what the pt1 label set.
    const auto page = PageOf({"<dt class=\"pt1\">テーマ</dt>", "<dd>一つ目</dd>",
                              "<dt class=\"pt2\">テーマ</dt>", "<dd>二つ目</dd>", "</dl>"});
    EXPECT_EQ(U(Extract(page), 6), "二つ目");
}

TEST(ItemPageLabels, FixedDistanceLabelsNeedTheirLine) {
    // Season, brand number, places: line j+2; theme: line j+1.
    EXPECT_EQ(U(Extract(PageOf({"<dt class=\"pt1\">シーズン</dt>", "<dd>"})), 5), "");
    // The article number is the cleaned text of line j+2 even when that line is bare text without
    // tags.
    EXPECT_EQ(U(Extract(PageOf({"<dt class=\"pt1\">ブランド品番</dt>", "<dd>", "X-1"})), 13),
              "X-1");
    // Tags and surrounding spaces on line j+2 are stripped, leaving just "沖縄県".
    EXPECT_EQ(
        U(Extract(PageOf({"<dt class=\"pt1\">発送地</dt>", "<dd>", " <a>  沖縄県 </a> "})), 17),
        "沖縄県");
    EXPECT_EQ(U(Extract(PageOf({"<dt class=\"pt1\">テーマ</dt>"})), 6), "");
}

TEST(ItemPageLabels, PurchasePlaceJoinsRunsOfSixSpaces) {
    // Worked example: the run of 12 spaces splits into two runs of six, each replaced by one
    // space, giving two spaces; the run of five is shorter than six and stays.
    const auto page = PageOf({"<dt class=\"pt1\">買付地</dt>", "<dd>",
                              "<a>アメリカ            ニューヨーク     州</a>", "</dd>"});
    // Twelve spaces are two runs of six; five spaces stay.
    EXPECT_EQ(U(Extract(page), 16), "アメリカ  ニューヨーク     州");
}

// --- Brand -------------------------------------------------------------------

TEST(ItemPageBrand, TakesLineOneElseFourElseThree) {
    struct Case {
        std::vector<std::string> after;  // lines j+1 .. j+4
        const char* brand;
    };
    // The brand is line j+1 if its text is not empty, else line j+4, else line j+3; line j+2 is
    // never read, so "<div>" never becomes a brand.
    const std::vector<Case> cases = {
        {{"<dd>VELLANO</dd>", "<div>", "<span>ARDENNE</span>", "<a>MIRABEL</a>"}, "VELLANO"},
        {{"<dd>", "<div>", "<span>ARDENNE</span>", "<a>MIRABEL</a>"}, "MIRABEL"},
        {{"<dd>", "<div>", "<span>ARDENNE</span>", "<a></a>"}, "ARDENNE"},
        {{"<dd>", "<div>", "<span></span>", "<a></a>"}, ""},
        // Line j+4 reads "?": not empty, so line j+3 is not looked at, and the
        // normalisation then removes the "?".
        {{"<dd>", "<div>", "<span>ARDENNE</span>", "<a>?</a>"}, ""},
    };
    for (const Case& c : cases) {
        // A closing "</dl>" after line j+4 keeps the label away from the page's end; PageLines is
        // built here from one newline-joined string.
        std::string body = "<dt class=\"pt1\">ブランド</dt>\n";
        for (const std::string& line : c.after) body += line + "\n";
        body += "</dl>\n";
        // The message shows lines j+1, j+3 and j+4, the three that can supply the brand.
        EXPECT_EQ(U(Extract(PageLines(body)), 3), c.brand)
            << c.after[0] << c.after[2] << c.after[3];
    }
}

TEST(ItemPageBrand, IsNormalised) {
    // Worked example: "é" becomes "?" and is then removed, so "Renée" gives "Rene"; the
    // ideographic space becomes " " and each "&quot;" becomes "”". The three empty lines pad the
    // page so that line j+4 exists.
    const auto page = PageOf({"<dt class=\"pt1\">ブランド</dt>",
                              "<dd>Renée &amp; Co　&quot;Paris&quot;</dd>", "", "", "", "</dl>"});
    EXPECT_EQ(U(Extract(page), 3), "Rene & Co ”Paris”");
}

TEST(ItemPageBrand, NeedsLineFourAfterTheLabel) {
    // The label within the last four lines: no brand, even from line j+1.
    EXPECT_EQ(
        U(Extract(PageOf({"<dt class=\"pt1\">ブランド</dt>", "<dd>VELLANO</dd>", "x", "y"})), 3),
        "");
    // One more line puts an index j+4 on the page, and only then is line j+1 read at all.
    EXPECT_EQ(
        U(Extract(PageOf({"<dt class=\"pt1\">ブランド</dt>", "<dd>VELLANO</dd>", "x", "y", "z"})),
          3),
        "VELLANO");
}

// --- Category walk -----------------------------------------------------------

TEST(ItemPageCategory, JoinsLinkTextsAndTurnsQuestionMarksIntoWaveDashes) {
    // Link texts are joined with "≫"; the span line is skipped, the indented link still counts,
    // and the emoji becomes "?", which the category rule turns into "～" instead of removing.
    const auto page =
        PageOf({"<dt class=\"pt2\">カテゴリ</dt>", "<dd>", "<a href=\"/a\">レディース</a>",
                "<span>&gt;</span>", "  <a href=\"/b\">バッグ</a>",
                "<a href=\"/c\">2WAY😀バッグ</a>", "</dd>", "</dl>"});
    EXPECT_EQ(U(Extract(page), 4), "レディース≫バッグ≫2WAY～バッグ");
}

TEST(ItemPageCategory, EmptyLinkTextStillAddsASeparator) {
    const auto page = PageOf({"<dt class=\"pt2\">カテゴリ</dt>", "<a href=\"/a\">A</a>",
                              "<a href=\"/b\"></a>", "<a href=\"/c\">C</a>", "</dd>", "x"});
    // Worked example: "A", then "≫" plus the empty text, then "≫C" gives "A≫≫C".
    EXPECT_EQ(U(Extract(page), 4), "A≫≫C");
    // A first empty link adds nothing, since the field is still empty then.
    const auto first_empty = PageOf({"<dt class=\"pt2\">カテゴリ</dt>", "<a href=\"/a\"></a>",
                                     "<a href=\"/b\">B</a>", "</dd>", "x"});
    EXPECT_EQ(U(Extract(first_empty), 4), "B");
}

TEST(ItemPageCategory, OnlyLinesWithHeadATagContribute) {
    // Only a line whose trimmed text begins with the three bytes "<a " adds a link, so "<abbr>",
    // uppercase "<A ", a link inside a span and bare text are all skipped, while the tab before
    // the last link is trimmed.
    const auto page = PageOf({"<dt class=\"pt2\">カテゴリ</dt>", "<a href=\"/a\">A</a>",
                              "<abbr>B</abbr>", "<span><a href=\"/c\">C</a></span>", "D",
                              "<A HREF=\"/e\">E</A>", "\t<a href=\"/f\">F</a>", "</dd>", "x"});
    EXPECT_EQ(U(Extract(page), 4), "A≫F");
}

TEST(ItemPageCategory, StopTextsAreComparedWithTheTrimmedRawLine) {
    // These lines, once trimmed, equal "</dd>" or "</dl>" exactly, so each one ends the walk after
    // "A".
    for (const char* stop : {"</dd>", "</dl>", "   </dd>\t", "</dl> "}) {
        const auto page = PageOf({"<dt class=\"pt2\">カテゴリ</dt>", "<a href=\"/a\">A</a>", stop,
                                  "<a href=\"/b\">B</a>", "x"});
        EXPECT_EQ(U(Extract(page), 4), "A") << stop;
    }
    // None of these equals a stop text after trimming: extra content, other case or an inner space
    // do not stop, so "B" is added.
    for (const char* not_stop : {"</dd><dd>", "</DD>", "</dd >", "<!-- </dd> -->"}) {
        const auto page = PageOf({"<dt class=\"pt2\">カテゴリ</dt>", "<a href=\"/a\">A</a>",
                                  not_stop, "<a href=\"/b\">B</a>", "x"});
        EXPECT_EQ(U(Extract(page), 4), "A≫B") << not_stop;
    }
}

TEST(ItemPageCategory, LooksAtNoMoreThanTwentyNineLines) {
    std::string body = "<dt class=\"pt2\">カテゴリ</dt>\n";
    // There are 40 links, but the walk reads only lines j+1 to j+29, so the expected text runs
    // "1≫2≫…≫29".
    for (int k = 1; k <= 40; ++k) body += "<a href=\"/c\">" + std::to_string(k) + "</a>\n";
    body += "</dd>\n";
    std::string expected;
    for (int k = 1; k <= 29; ++k) expected += (k > 1 ? "≫" : "") + std::to_string(k);
    EXPECT_EQ(U(Extract(PageLines(body)), 4), expected);
}

TEST(ItemPageCategory, NeverReadsThePagesLastLine) {
    const auto page = PageOf({"<dt class=\"pt2\">カテゴリ</dt>", "<a href=\"/a\">A</a>",
                              "<a href=\"/b\">B</a>", "<a href=\"/c\">C</a>"});
    EXPECT_EQ(U(Extract(page), 4), "A≫B");
    // The label as the next-to-last line: the walk takes nothing.
    EXPECT_EQ(U(Extract(PageOf({"<dt class=\"pt2\">カテゴリ</dt>", "<a href=\"/a\">A</a>"})), 4),
              "");
}

TEST(ItemPageCategory, IsTrimmedAfterTheWalk) {
    // The joined text " A " is trimmed only once the walk has finished, leaving "A".
    const auto page =
        PageOf({"<dt class=\"pt2\">カテゴリ</dt>", "<a href=\"/a\"> A </a>", "</dd>", "x"});
    EXPECT_EQ(U(Extract(page), 4), "A");
}

// --- Purchase deadline and payments --------------------------------------------

TEST(ItemPageDeadline, JoinsWithoutSeparatorAndReplacesNbspAfterTheWalk) {
    // Lines are joined with no separator once their tags are stripped, and "&nbsp;" in any case
    // becomes a space afterwards: "2024年" + "3月" + " 1日 " is trimmed to "2024年3月 1日".
    const auto page = PageOf({"<dt class=\"pt1\">購入期限</dt>", "<dd>", "2024年",
                              "<span>3月</span>", "&nbsp;1日&NbSp;", "</dd>", "<p>後</p>"});
    EXPECT_EQ(U(Extract(page), 15), "2024年3月 1日");
}

TEST(ItemPageDeadline, StopsAtDlAndAfterNineLines) {
    // " </dl> " trimmed ends the walk, so only "a" is kept.
    EXPECT_EQ(U(Extract(PageOf({"<dt class=\"pt1\">購入期限</dt>", "a", " </dl> ", "b", "x"})), 15),
              "a");
    std::string body = "<dt class=\"pt1\">購入期限</dt>\n";
    for (int k = 1; k <= 12; ++k) body += std::to_string(k % 10) + "\n";
    EXPECT_EQ(U(Extract(PageLines(body)), 15), "123456789");
}

TEST(ItemPagePayment, StartsAtLineThreeAndKeepsTextBeforeSpan) {
    // The payment walk starts at line j+3, so the first two items are never read; text before
    // "<span" is kept, and an item with nothing before its span adds neither text nor separator.
    const auto page =
        PageOf({"<dt class=\"pt2\">お支払い方法</dt>", "<li>読まない1</li>", "<li>読まない2</li>",
                "<li>クレジットカード<span>(分割可)</span></li>", "<li><span>注記</span></li>",
                "<li>代金引換</li>", " </ul>", "<li>後</li>", "x"});
    EXPECT_EQ(U(Extract(page), 18), "クレジットカード、代金引換");
}

TEST(ItemPagePayment, StopsAtDd) {
    // "</dd>" also ends the walk; here line j+3 is "<li>A</li>", so only "A" is taken.
    const auto page = PageOf({"<dt class=\"pt2\">お支払い方法</dt>", "<dd>", "<ul>", "<li>A</li>",
                              "</dd>", "<li>B</li>", "x"});
    EXPECT_EQ(U(Extract(page), 18), "A");
}

// --- Size --------------------------------------------------------------------

TEST(ItemPageSize, JoinsNameAndReferenceAndListsEntries) {
    // A size needs a line that is exactly "<td>" once trimmed, the name on line j+1, the quoted
    // reference marker on line j+2 and the reference on line j+3, appended with no separator;
    // entries are joined with "、". The second entry's reference line "</span>" is empty.
    const auto page = PageOf({"<td>", "<span>Ｍ</span>", "<span class=\"cse-set__reference-size\">",
                              "(着丈65)", "  <td>  ", "<span>フリー😀サイズ</span>",
                              "<span class=\"cse-set__reference-size\">", "</span>", "x"});
    EXPECT_EQ(U(Extract(page), 8), "Ｍ(着丈65)、フリー～サイズ");
}

TEST(ItemPageSize, FourteenSpacesBecomeOne) {
    const std::string fourteen(14, ' ');
    // Each run of 14 spaces becomes one space, so 28 spaces give two: "S M  L" followed by "A B".
    const std::string name = "<span>S" + fourteen + "M" + fourteen + fourteen + "L</span>";
    const std::string ref = "A" + fourteen + "B";
    const auto page = PageOf({"<td>", name, "<span class=\"cse-set__reference-size\">", ref, "x"});
    EXPECT_EQ(U(Extract(page), 8), "S M  LA B");
}

TEST(ItemPageSize, NeedsTheQuotedMarkerOnLineTwoAndLineThree) {
    // A marker class with an extra word does not match, and without a line j+3 nothing is taken.
    EXPECT_EQ(
        U(Extract(PageOf({"<td>", "S", "<span class=\"cse-set__reference-size x\">", "R", "x"})),
          8),
        "");
    EXPECT_EQ(U(Extract(PageOf({"<td>", "S", "<span class=\"cse-set__reference-size\">"})), 8), "");
    // Here the reference line may be the page's last line, which the category walk would never
    // read.
    EXPECT_EQ(U(Extract(PageOf({"<td>", "S", "<span class=\"cse-set__reference-size\">", "R"})), 8),
              "SR");
    // Only a line that is exactly "<td>" once trimmed.
    EXPECT_EQ(U(Extract(PageOf(
                    {"<td class=\"a\">", "S", "<span class=\"cse-set__reference-size\">", "R"})),
                8),
              "");
}

// --- Tags ----------------------------------------------------------------------

TEST(ItemPageTags, WalkFromLineTwoUntilUlOrDiv) {
    // The tag walk starts at line j+2, skips the empty item without adding a separator, and ends
    // at "</div>".
    const auto page = PageOf({"<p class=\"detail_main_ttl\">関連するタグ</p>", "<li>読まない</li>",
                              "<li><a>タグ1</a></li>", "<li></li>", "<li><a>タグ2</a></li>",
                              "</div>", "<li>後</li>", "x"});
    EXPECT_EQ(U(Extract(page), 9), "タグ1、タグ2");
}

TEST(ItemPageTags, NeedRelatedTagsTextOnTheMarkerLine) {
    // The marker line has the tag class but not the text "関連するタグ", and it also carries
    // "price_txt".
    const auto page = PageOf({"<p class=\"detail_main_ttl price_txt\">商品説明</p>",
                              "<li>読まない</li>", "<li>タグ</li>", "</ul>", "x"});
    const ProductRecord record = Extract(page);
    EXPECT_EQ(U(record, 9), "");
    // The first marker found applies, even when its rule then does nothing.
    EXPECT_EQ(U(record, 11), "");
}

// --- Price, reference price, price notes ---------------------------------------

TEST(ItemPagePrice, YenEntityBecomesByte5C) {
    // Every yen entity, in any case, becomes the single byte 0x5C.
    const auto page = PageOf({"<p class=\"price_txt\">&YEN;1,980 &yen;</p>", "a", "b"});
    const ProductRecord record = Extract(page);
    EXPECT_EQ(record.Column(11),
              "\x5C"
              "1,980 \x5C");
    EXPECT_EQ(record.Column(12), "");  // no line j+3
}

TEST(ItemPagePrice, NotesBeforeThePriceAreLostNotesAfterAreAdded) {
    // The price rule puts line j+3 ("送料別") into column 12, so "前", gathered before the price, is
    // gone, while the note after the price is appended with "、".
    const auto page =
        PageOf({"<span class=\"product-status--itemreturn\">前</span>",
                "<p class=\"price_txt\">&yen;500</p>", "</div>", "<div>", "<p>送料別</p>",
                "<span class=\"product-status--itemreturn\">後</span>", "x"});
    EXPECT_EQ(U(Extract(page), 12), "送料別、後");
}

TEST(ItemPagePrice, PriceNoteRules) {
    struct Case {
        const char* line;
        const char* note;
    };
    // Tags are stripped, text from a full-width "（" on is dropped, and "A > B > C" gives " B > C";
    // an empty note still adds its separator, while a class that is not exactly
    // "product-status--itemreturn" matches nothing.
    const std::vector<Case> cases = {
        {"<span class=\"product-status--itemreturn\">返品可</span>", "返品可"},
        {"<span class=\"product-status--itemreturn\"><b>関税</b>負担なし!</span>", "関税負担なし!"},
        {"<span class=\"product-status--itemreturn\"><i>x</i>関税負担なし（負担）</span>",
         "関税負担なし"},
        {"<span class=\"product-status--itemreturn\">A > B > C</span>", " B > C"},
        {"<span class=\"product-status--itemreturn\"></span>", ""},
        {"<span class=\"product-status--itemreturns\">X</span>", "-"},
        {"<span class=\"product-status--itemreturn is-on\">X</span>", "-"},
    };
    for (const Case& c : cases) {
        const ProductRecord record =
            Extract(PageOf({"<span class=\"product-status--itemreturn\">先</span>", c.line, "x"}));
        // "-" marks a line that is no note at all, so column 12 keeps only "先"; otherwise the note
        // follows "先、".
        const std::string want = std::string(c.note) == "-" ? "先" : "先、" + std::string(c.note);
        EXPECT_EQ(U(record, 12), want) << c.line;
    }
}

TEST(ItemPagePrice, ReferencePriceKeepsItsText) {
    // The reference price keeps its "&yen;" entity unchanged, and the class with a suffix is
    // ignored.
    const auto page = PageOf({"<span class=\"fab-typo-midium\">参考 &yen;9,999</span>",
                              "<span class=\"fab-typo-midium-x\">無視</span>", "x"});
    EXPECT_EQ(U(Extract(page), 10), "参考 &yen;9,999");
}

// --- Colour --------------------------------------------------------------------

TEST(ItemPageColour, EveryLineAddsAnEntryEvenWhenEmpty) {
    // An empty colour line takes its text from the next line, which gives "青"; the second empty
    // line's next line is an empty span, adding an empty entry: "赤" + "、青" + "、".
    const auto page = PageOf({"<span class=\"item_color_name\">赤</span>",
                              "<span class=\"item_color_name\"></span>", "青",
                              "<span class=\"item_color_name\"></span>", "<span></span>",
                              "<span class=\"item_color_name2\">緑</span>", "x"});
    EXPECT_EQ(U(Extract(page), 7), "赤、青、");
}

// --- Dispatch: the head, then the first marker ------------------------------------

TEST(ItemPageDispatch, FirstMarkerOfTheGroupWins) {
    // Price before seller on a "<p " line.
    const auto d = PageOf({"<p class=\"price_txt buyer-section__name\">&yen;1</p>",
                           "<a href=\"/buyer/55.html\">", "<img alt=\"日本\">名前</a>", "x"});
    // Both markers stand on one "<p " line; the price marker is checked first, so the seller rule
    // never runs and column 20 stays empty.
    const ProductRecord rd = Extract(d);
    EXPECT_EQ(rd.Column(11),
              "\x5C"
              "1");
    EXPECT_EQ(rd.Column(20), "");
    // Seller counts before colour on a "<sp" line.
    const auto g = PageOf({"<span>9フォロワー</span>",
                           "<span class=\"syohin_count item_color_name\">出品数 3</span>",
                           "<span>登録</span>"});
    // The seller count marker is checked before the colour marker on a "<sp" line, so "出品数 3"
    // fills column 23 and column 7 stays empty.
    const ProductRecord rg = Extract(g);
    EXPECT_EQ(U(rg, 23), "3");
    EXPECT_EQ(U(rg, 7), "");
}

TEST(ItemPageDispatch, HeadsAreTheFirstThreeBytesOfTheTrimmedLine) {
    // Markers on lines of another head do nothing.
    const auto page =
        PageOf({"<div class=\"price_txt\">&yen;1</div>", "x<h1>名前</h1>", "<H1>大文字</H1>",
                "<span><p class=\"price_txt\">&yen;2</p></span>", "y"});
    ExpectColumns(Extract(page), {});
    // Leading white space is trimmed before the head test.
    EXPECT_EQ(U(Extract(PageOf({" \t <h1>名前</h1>", "x"})), 2), "名前");
}

// --- End of walk -------------------------------------------------------------

TEST(ItemPageEnd, CommentHeadingEndsTheWalk) {
    // An h3 whose class is given and whose text is exactly "商品コメント" ends the walk, so the later
    // heading and price are never read.
    const auto page =
        PageOf({"<h1>名前</h1>", "<h3 class=\"ttl\">商品コメント</h3>", "<h1>別の名前</h1>",
                "<p class=\"price_txt\">&yen;1</p>", "a", "b", "c"});
    const ProductRecord record = Extract(page);
    EXPECT_EQ(U(record, 2), "名前");
    EXPECT_EQ(record.Column(11), "");
}

TEST(ItemPageEnd, OtherHeadingsDoNotEndTheWalk) {
    // Extra text, another heading level, other text, or a heading wrapped in a div does not end
    // the walk, and the later name is still read.
    for (const char* line : {"<h3>商品コメント（注意）</h3>", "<h2>商品コメント</h2>",
                             "<h3>コメント</h3>", "<div><h3>商品コメント</h3></div>"}) {
        const auto page = PageOf({line, "<h1>名前</h1>", "x"});
        EXPECT_EQ(U(Extract(page), 2), "名前") << line;
    }
}

// --- The stop request -----------------------------------------------------------

TEST(ItemPageStop, EndsTheWalkAfterTheCurrentLine) {
    const auto page = PageOf({"<h1>名前</h1>", "<p class=\"price_txt\">&yen;1</p>", "a", "b", "c"});
    StopAfter stop(1);
    const ProductRecord record = Extract(page, stop.Query());
    EXPECT_EQ(U(record, 2), "名前");
    EXPECT_EQ(record.Column(11), "");
    EXPECT_EQ(stop.asked, 1);
    // Columns 1 and 54 are still set.
    EXPECT_EQ(record.Column(1), "10000001");
}

TEST(ItemPageStop, EndsABoundedWalkWhichKeepsWhatItGathered) {
    const auto page =
        PageOf({"<dt class=\"pt2\">カテゴリ</dt>", "<a href=\"/a\">A</a>", "<a href=\"/b\">B</a>",
                "<a href=\"/c\">C</a>", "</dd>", "<h1>名前</h1>", "x"});
    // Queries: k=1, k=2 (no stop), k=3 (stop), then after the label line.
    StopAfter stop(3);
    const ProductRecord record = Extract(page, stop.Query());
    EXPECT_EQ(U(record, 4), "A≫B");
    EXPECT_EQ(U(record, 2), "");
    EXPECT_EQ(stop.asked, 4);
}

// --- Where each rule applied (zelvo-fetch --check-pages) ----------------------

TEST(ItemPageRuleLines, TellTheFirstLineOfEachRuleAndChangeNothing) {
    // Rule lines record the first page line where each rule applied: the second heading does not
    // move the name's line, the first "<td>" has no marker on line j+2, and "price-text" matches
    // nothing.
    const auto page = PageOf({
        "<html>",                                    // 0
        "<td>",                                      // 1: no size: no reference
        "<h1 class=\"item-name\">Bag</h1>",          // 2
        "<p class=\"price_txt\">&yen;1,200</p>",     // 3
        "<h1>Second heading</h1>",                   // 4: the first line stays
        "<td>",                                      // 5: a size
        "<span>M</span>",                            // 6
        "<span class=\"cse-set__reference-size\">",  // 7
        "(65)",                                      // 8
        "<p class=\"price-text\">&yen;9</p>",        // 9: a marker renamed
        "x",
    });
    const StopRequest stop;
    ItemRuleLines where;
    where.fill(99);
    const ProductRecord traced = ExtractItemRecord(
        page, test::kTestItemId, ItemPageAddress(test::kTestBase, test::kTestItemId),
        test::kTestBase, stop, where);
    // Recording the rule lines leaves every field the same as a plain extraction.
    EXPECT_EQ(traced.fields, Extract(page).fields);
    for (size_t rule = 0; rule < kItemRuleCount; ++rule) {
        long long expected = -1;
        if (rule == static_cast<size_t>(ItemRule::kProductName)) expected = 2;
        if (rule == static_cast<size_t>(ItemRule::kPrice)) expected = 3;
        if (rule == static_cast<size_t>(ItemRule::kSize)) expected = 5;
        EXPECT_EQ(where[rule], expected) << "rule " << rule;
    }
}

}  // namespace
}  // namespace zelvo

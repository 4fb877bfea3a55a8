// The seller's figures, the product's counts, the picture addresses and the
// steps after the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/item_page.h"
#include "engine/item_test_support.h"

namespace zelvo {
namespace {

using test::ExpectColumns;
using test::Extract;
using test::FixturePage;
using test::PageOf;
using test::StopAfter;
using test::U;

// One whole fixture page fills the seller columns 19–32 and the buyer-page address in column 53.
// The name keeps "&" once decoded, and the review and inquiry counts keep their brackets.
TEST(SellerFixture, FillsTheSellersFiguresAndCounts) {
    const ProductRecord record = Extract(FixturePage("item_seller.html"));
    ExpectColumns(record, {
                              {19, "Tokyo&Co's"},
                              {20, "1234567"},
                              {21, "日本"},
                              {22, "2015/04/01"},
                              {23, "567"},
                              {24, "1234"},
                              {25, "4.95"},
                              {26, "1001"},
                              {27, "12"},
                              {28, "3"},
                              {29, "1234567"},
                              {30, "2345"},
                              {31, "(45)"},
                              {32, "(6)"},
                              {53, "https://www.zelvo.test/buyer/1234567.html"},
                          });
}

// --- Seller -----------------------------------------------------------------

ProductRecord SellerLines(const std::string& link, const std::string& name_line) {
    // The name-section marker is followed by the link line and then the name line. The ID and
    // column 53 come from the link line, and the name and region come from the line after it.
    return Extract(PageOf({"<p class=\"buyer-section__name\">", link, name_line, "</p>"}));
}

TEST(SellerRule, IdComesFromTheBuyerPath) {
    const ProductRecord record =
        SellerLines("<a href=\"/buyer/1234567.html\">", "<img alt=\"日本\" src=\"x\">山田</a>");
    EXPECT_EQ(U(record, 20), "1234567");
    EXPECT_EQ(U(record, 53), "https://www.zelvo.test/buyer/1234567.html");
}

// The ID runs from the first "buyer" up to the next ".", and every "buyer" and "/" is then
// removed. Trace for the class="buyer" case: the text from the first "buyer" is `buyer"
// href="/buyer/7.html">`. Cut at the "." it becomes `buyer" href="/buyer/7`, and the removals give
// `" href="7`.
TEST(SellerRule, IdTable) {
    struct Case {
        const char* link;
        const char* id;
    };
    const std::vector<Case> cases = {
        {"<a href=\"https://www.zelvo.test/buyer/42.html\">", "42"},
        {"<a href=\"/Buyer/42.html\">", ""},            // the search for "buyer" is case-sensitive
        {"<a href=\"/buyer/42\">", ""},                 // no "." after "buyer"
        {"<a href=\"/shop/42.html\">", ""},             // no "buyer"
        {"<a href=\"/buyer/buyer42/x.html\">", "42x"},  // every "buyer" and "/" removed
        {"<a class=\"buyer\" href=\"/buyer/7.html\">", "\" href=\"7"},  // from the first "buyer"
        {"<a href=\"/buyer/ 9 .html\">", "9"},                          // trimmed
    };
    for (const Case& c : cases) {
        const ProductRecord record = SellerLines(c.link, "<img alt=\"日本\">名前</a>");
        EXPECT_EQ(U(record, 20), c.id) << c.link;
        // Column 53 is filled exactly when an ID was found.
        EXPECT_EQ(record.Column(53).empty(), std::string(c.id).empty()) << c.link;
        EXPECT_EQ(U(record, 19), "名前") << "name read whatever the ID";
    }
}

// "&#X27;" becomes an apostrophe and "&amp;" is decoded once, so "&amp;amp;" leaves "&amp;". The
// trailing space is trimmed.
TEST(SellerRule, NameReplacesApostropheAndAmpersandEntities) {
    EXPECT_EQ(U(SellerLines("<a>", "<img alt=\"x\">A&#X27;s &amp;amp; B </a>"), 19), "A's &amp; B");
}

// The region runs from "alt=" to the first space after it, with quotes removed. With no space
// inside the tag it runs on into the name: `"日本">山田 商店` gives "日本>山田". With no space anywhere it
// is empty.
TEST(SellerRule, RegionTable) {
    struct Case {
        const char* line;
        const char* region;
    };
    const std::vector<Case> cases = {
        {"<img src=\"f.png\" alt=\"日本\" width=\"16\">山田</a>", "日本"},
        {"<img src=\"f.png\" alt=\"アメリカ 合衆国\">山田</a>", "アメリカ"},
        {"<img alt=アメリカ width=16>山田</a>", "アメリカ"},
        {"<img src=\"f.png\" alt=\"日本\">山田</a>", ""},  // no space after "alt="
        {"<img src=\"f.png\" alt=\"日本\">山田 商店</a>",
         "日本>山田"},                        // up to the first space, wherever it is
        {"<img src=\"f.png\">山田</a>", ""},  // no "alt="
        {"<img alt=\"\" src=\"f.png\">山田</a>", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U(SellerLines("<a href=\"/buyer/1.html\">", c.line), 21), c.region) << c.line;
    }
}

// With only the link line after the marker, both the ID and column 53 stay empty, because the rule
// needs the name line as well.
TEST(SellerRule, NeedsLineTwo) {
    const ProductRecord record =
        Extract(PageOf({"<p class=\"buyer-section__name\">", "<a href=\"/buyer/1.html\">"}));
    EXPECT_EQ(U(record, 20), "");
    EXPECT_EQ(U(record, 53), "");
}

// --- Access and wish counts -----------------------------------------------------

TEST(CountRule, AccessAndWishCountsLoseWordsAndSeparators) {
    // Words and thousands separators are dropped from both counts. The wish count comes from the
    // line after the access marker.
    const auto page = PageOf(
        {"<li class=\"Ico_a-count\">アクセス:1,234,567</li>", "<li>ほしいもの登録:8,901</li>"});
    const ProductRecord record = Extract(page);
    EXPECT_EQ(U(record, 29), "1234567");
    EXPECT_EQ(U(record, 30), "8901");
    const auto favourite = PageOf(
        {"<li class=\"Ico_a-count\">アクセス: 5 </li>", "<li>お気に入りアイテム登録:12</li>"});
    EXPECT_EQ(U(Extract(favourite), 29), "5");
    EXPECT_EQ(U(Extract(favourite), 30), "12");
    // The wish count needs line j+1.
    EXPECT_EQ(U(Extract(PageOf({"<li class=\"Ico_a-count\">アクセス:7</li>"})), 29), "7");
}

// A line carrying both the access marker and "item-main-list" counts only as access, so it yields
// no picture address.
TEST(CountRule, AccessMarkerComesBeforeImageMarker) {
    const auto page = PageOf(
        {"<li class=\"Ico_a-count item-main-list\">アクセス:3 \"https://x/a.jpg\"</li>", "y"});
    const ProductRecord record = Extract(page);
    EXPECT_EQ(U(record, 33), "");
}

// --- Seller counts, buyers' ratings, reviews, inquiries, shop rating ----------------

TEST(CountRule, SellerCountsReadTheLinesAroundTheMarker) {
    // The follower count comes from the line before the "syohin_count" marker and the date from
    // the line after it. The listing count is read from the marker line itself.
    const auto page = PageOf({"<div>", "<span>12,345フォロワー</span>",
                              "<span class=\"syohin_count\">出品数 1,234</span>",
                              "<span>2010/01/02 登録</span>"});
    const ProductRecord record = Extract(page);
    EXPECT_EQ(U(record, 23), "1,234");  // only the word goes
    EXPECT_EQ(U(record, 22), "2010/01/02");
    EXPECT_EQ(U(record, 24), "12345");
}

// With the marker at line one (counting from zero), the listing count is still read, but the
// follower count and the date stay empty.
TEST(CountRule, FollowersNeedTheMarkerAtLineTwoOrLater) {
    const auto page =
        PageOf({"<span>5フォロワー</span>", "<span class=\"syohin_count\">出品数 1</span>"});
    const ProductRecord record = Extract(page);
    EXPECT_EQ(U(record, 23), "1");
    EXPECT_EQ(U(record, 22), "");
    EXPECT_EQ(U(record, 24), "");
}

// The label sits two lines above the "result_txt" marker and the count two lines below it. 満足, 普通
// and 不満 fill 26, 27 and 28, with the label trimmed first; any other label fills none. "1,024"
// loses its comma.
TEST(CountRule, BuyerRatingsFollowThePrecedingLabel) {
    struct Case {
        const char* label;
        int column;
    };
    for (const Case& c : std::vector<Case>{
             {"満足", 26}, {"普通", 27}, {"不満", 28}, {"その他", 0}, {"満足 ", 26}}) {
        const auto page = PageOf({"<div>", std::string("<span>") + c.label + "</span>",
                                  "<span class=\"result_txt\">", "<span class=\"bar\"></span>",
                                  "<span>1,024</span>"});
        const ProductRecord record = Extract(page);
        for (int column : {26, 27, 28}) {
            EXPECT_EQ(U(record, column), column == c.column ? "1024" : "")
                << c.label << " " << column;
        }
    }
}

// First case: marker at line one. Second: no line two below the marker. Only the third gives a
// count.
TEST(CountRule, BuyerRatingsNeedLineTwoAndAMarkerAtLineTwoOrLater) {
    EXPECT_EQ(
        U(Extract(PageOf({"<span>満足</span>", "<span class=\"result_txt\">", "a", "1"})), 26), "");
    EXPECT_EQ(
        U(Extract(PageOf({"x", "<span>満足</span>", "<span class=\"result_txt\">", "a"})), 26), "");
    EXPECT_EQ(
        U(Extract(PageOf({"x", "<span>満足</span>", "<span class=\"result_txt\">", "a", "1"})), 26),
        "1");
}

TEST(CountRule, ReviewsInquiriesAndShopRating) {
    // Reviews and inquiries come from the second line after their markers and keep only the
    // bracketed part, commas included. The shop rating is the next line with its tags stripped,
    // kept as it is written.
    const auto page = PageOf({"<span class=\"syohintab_report\">", "<a href=\"#r\">",
                              "レビュー・口コミ(1,200)</a>", "<span class=\"syohintab_inq\">",
                              "<a href=\"#q\">", "お問い合わせ (3)</a>",
                              "<span class=\"BuyerEvalIcon\"></span>", "<span>4.9 / 5</span>"});
    const ProductRecord record = Extract(page);
    EXPECT_EQ(U(record, 31), "(1,200)");
    EXPECT_EQ(U(record, 32), "(3)");
    EXPECT_EQ(U(record, 25), "4.9 / 5");
}

// Each "BuyerEvalIcon" marker overwrites column 25, so the last one wins.
TEST(CountRule, LaterMarkerReplacesEarlierValue) {
    const auto page = PageOf({"<span class=\"BuyerEvalIcon\"></span>", "<span>4.1</span>",
                              "<span class=\"BuyerEvalIcon\"></span>", "<span>4.7</span>"});
    EXPECT_EQ(U(Extract(page), 25), "4.7");
}

// --- Picture addresses ---------------------------------------------------------------

std::string ImageLine(int n) {
    return "<li class=\"item-main-list\"><img src=\"https://cdn.zelvo.test/i/" + std::to_string(n) +
           ".jpg\" alt=\"\"></li>";
}

// Twenty list lines fill columns 33 to 52. The twenty-first is dropped and does not spill into
// column 53.
TEST(ImageRule, TwentyOneListLinesGiveTwentyAddresses) {
    std::string body;
    for (int n = 1; n <= 21; ++n) body += ImageLine(n) + "\n";
    const ProductRecord record = Extract(PageLines(body));
    for (int n = 1; n <= 20; ++n) {
        EXPECT_EQ(record.Column(32 + n), "https://cdn.zelvo.test/i/" + std::to_string(n) + ".jpg");
    }
    EXPECT_EQ(record.Column(53), "");
}

// A plain http address, or one with no quote, takes no slot, so image 3 lands in column 33. From
// line four the first https address is taken.
TEST(ImageRule, ListLineWithoutHttpsOrQuoteGivesNothing) {
    const auto page = PageOf({"<li class=\"item-main-list\"><img src=\"http://cdn/a.jpg\"></li>",
                              "<li class=\"item-main-list\">https://cdn/b.jpg</li>", ImageLine(3),
                              "<li class=\"item-main-list\"><img data-a=\"https://cdn/4.jpg\" "
                              "src=\"https://cdn/5.jpg\">"});
    const ProductRecord record = Extract(page);
    EXPECT_EQ(record.Column(33), "https://cdn.zelvo.test/i/3.jpg");
    EXPECT_EQ(record.Column(34), "https://cdn/4.jpg");  // the first address of the line
    EXPECT_EQ(record.Column(35), "");
}

// A list line always writes from column 33, so an earlier og:image address is overwritten.
TEST(ImageRule, MainImageBeforeListLinesIsLost) {
    const auto page = PageOf({"<meta property=\"og:image\" content=\"https://cdn/main.jpg\">",
                              ImageLine(1), ImageLine(2)});
    const ProductRecord record = Extract(page);
    EXPECT_EQ(record.Column(33), "https://cdn.zelvo.test/i/1.jpg");
    EXPECT_EQ(record.Column(34), "https://cdn.zelvo.test/i/2.jpg");
    EXPECT_EQ(record.Column(35), "");
}

// An og:image after a list line replaces column 33 and moves no slot: the next list line still
// goes to 34.
TEST(ImageRule, MainImageAfterListLinesReplacesTheFirstAndKeepsTheSlot) {
    const auto page =
        PageOf({ImageLine(1), "<meta property=\"og:image\" content=\"https://cdn/main.jpg\">",
                ImageLine(2)});
    const ProductRecord record = Extract(page);
    EXPECT_EQ(record.Column(33), "https://cdn/main.jpg");
    EXPECT_EQ(record.Column(34), "https://cdn.zelvo.test/i/2.jpg");
}

// The address is taken from the first "/" in the line to the next quote and prefixed with
// "https:". Traced for the data-x case: "/b" gives "https:/b". Only og:image lines count.
TEST(ImageRule, MainImageAddressTable) {
    struct Case {
        const char* line;
        const char* address;
    };
    const std::vector<Case> cases = {
        {"<meta property=\"og:image\" content=\"https://cdn/a.jpg\">", "https://cdn/a.jpg"},
        {"<meta property=\"og:image\" content=\"//cdn/a.jpg\">", "https://cdn/a.jpg"},
        {"<meta property=\"og:image\" content=\"http://cdn/a.jpg\">", "https://cdn/a.jpg"},
        {"<meta property=\"og:image\" content=\"https://cdn/a.jpg\" />", "https://cdn/a.jpg"},
        // A "/" earlier in the line is where the address starts.
        {"<meta data-x=\"a/b\" property=\"og:image\" content=\"https://cdn/a.jpg\">", "https:/b"},
        // No quote after the "/": the rest of the line.
        {"<meta property=og:image content=https://cdn/a.jpg>", "https://cdn/a.jpg>"},
        // No "/" at all: the whole converted line.
        {"<meta property=\"og:image\">", "https:<meta property="},
        {"<meta name=\"twitter:image\" content=\"https://cdn/a.jpg\">", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U(Extract(PageOf({c.line})), 33), c.address) << c.line;
    }
}

// --- Listing date ---------------------------------------------------------------------

TEST(ListingDate, Table) {
    struct Case {
        const char* address;
        const char* date;
    };
    // The address is split on "/". The first piece that, once trimmed, has six bytes and reads as
    // a number above zero is taken as YYMMDD and given as "20YY/MM/DD". The month is not checked:
    // "000001" gives month 00.
    const std::vector<Case> cases = {
        {"https://cdn.zelvo.test/item/240315/123456789/1.jpg", "2024/03/15"},
        {"https://cdn/12345/1234567/231201/a.jpg", "2023/12/01"},  // other lengths passed over
        {"https://cdn/abcdef/000000/220101/a.jpg", "2022/01/01"},  // letters, zero
        {"https://cdn/-12345/+12345/210102", "2021/01/02"},        // not above zero or not a number
        {"https://cdn/ 240101 /a.jpg", "2024/01/01"},              // trimmed
        {"https://cdn/12 345/a.jpg", ""},
        {"https://cdn/item/a.jpg", ""},
        {"https:", ""},  // six bytes, not a number
        {"", ""},
        {"000001", "2000/00/01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListingDateFromAddress(c.address, {}), c.date) << c.address;
    }
}

// Column 14 is derived from column 33 once the walk ends. A page with only a heading gives column
// 2 and no date.
TEST(ListingDate, ComesFromColumn33AfterTheWalk) {
    const auto page =
        PageOf({"<meta property=\"og:image\" content=\"https://cdn/img/230405/main.jpg\">", "x"});
    EXPECT_EQ(U(Extract(page), 14), "2023/04/05");
    ExpectColumns(Extract(PageOf({"<h1>名前</h1>"})), {{2, "名前"}});
}

// The stop query is asked after each piece that is not a date. After three pieces, the date piece
// "240101" is never reached. A fourth query is never asked, because the date is found first.
TEST(ListingDate, StopRequestEndsTheSearch) {
    // Pieces "https:", "cdn", "a", "240101": a stop after the first piece finds nothing.
    StopAfter stop(1);
    EXPECT_EQ(ListingDateFromAddress("https://cdn/a/240101/x.jpg", stop.Query()), "");
    EXPECT_EQ(stop.asked, 1);
    StopAfter late(3);
    EXPECT_EQ(ListingDateFromAddress("https://cdn/a/240101/x.jpg", late.Query()), "");
    StopAfter later(4);
    EXPECT_EQ(ListingDateFromAddress("https://cdn/a/240101/x.jpg", later.Query()), "2024/01/01");
}

TEST(ListingDate, StopRequestDuringTheDateSearchOfAnExtraction) {
    // One query after the one line, then one after each non-date piece.
    const auto page =
        PageOf({"<meta property=\"og:image\" content=\"https://cdn/a/240101/x.jpg\">"});
    // StopAfter(2) takes the query made after the single line and the one after "https:", so the
    // date is not read.
    StopAfter stop(2);
    EXPECT_EQ(U(Extract(page, stop.Query()), 14), "");
    StopAfter never(100);
    EXPECT_EQ(U(Extract(page, never.Query()), 14), "2024/01/01");
}

}  // namespace
}  // namespace zelvo

// The watch over a job's pages: when it warns, what each listing page shows
// it, and that a crawl counts only pages answered with 2xx.
#include "engine/page_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fakes.h"
#include "engine/search_crawl.h"
#include "engine/seller_crawl.h"

namespace zelvo {
namespace {

using test::PageAfter;

// PageWatch fields here run in this order: product pages read, those without a name, without a
// price, without a seller, listing pages, blank listing pages, and product pages without an
// answer.
TEST(PagesSeemChanged, WarnsWhenMostProductPagesOrAnyListingPageGiveNothing) {
    struct Case {
        const char* name;
        PageWatch watch;
        bool changed;
    } cases[] = {
        {"nothing read", {}, false},
        {"every page whole", {20, 0, 0, 0, 1, 0}, false},
        {"a few deleted or odd products", {20, 3, 3, 3, 1, 0}, false},
        {"exactly half without a name", {10, 5, 0, 0, 1, 0}, false},
        {"more than half without a name", {10, 6, 0, 0, 1, 0}, true},
        {"more than half without a price", {10, 0, 6, 0, 1, 0}, true},
        {"more than half without a seller", {10, 0, 0, 6, 1, 0}, true},
        {"every page empty, five pages", {5, 5, 5, 5, 1, 0}, true},
        {"every page empty, but only four", {4, 4, 4, 4, 1, 0}, false},
        {"a blank listing page", {0, 0, 0, 0, 1, 1}, true},
        {"one blank listing of several", {30, 0, 0, 0, 3, 1}, true},
        // A product page without an answer gives a line as empty as a page
        // whose markers are gone.
        {"a few pages without an answer", {18, 0, 0, 0, 1, 0, 2}, false},
        {"every product page without an answer", {0, 0, 0, 0, 1, 0, 80}, true},
        {"five pages, all without an answer", {0, 0, 0, 0, 1, 0, 5}, true},
        {"four pages, all without an answer", {0, 0, 0, 0, 1, 0, 4}, false},
        {"without an answer or a name, most of them", {6, 3, 0, 0, 1, 0, 2}, true},
        {"without an answer or a name, half of them", {6, 2, 0, 0, 1, 0, 2}, false},
    };
    // Unanswered product pages count both as pages and as pages lacking each value. For
    // {6,3,0,0,1,0,2}, 3+2=5 of 8 lack a name, which is more than half, so it warns. For
    // {6,2,...,2}, 4 of 8 is exactly half, so it does not. Four pages, even all empty, never warn
    // by this rule; one blank listing page always does.
    for (const Case& c : cases) EXPECT_EQ(PagesSeemChanged(c.watch), c.changed) << c.name;
}

// The clause about pages without an answer appears only when that count is nonzero. Passing false
// gives the same findings in English.
TEST(PageWatchFindings, NameThePagesWithoutAnAnswerWhenThereAreSome) {
    PageWatch watch{2, 1, 0, 0, 1, 0, 0};
    EXPECT_EQ(PageWatchFindings(watch),
              "商品ページ 2件中 商品名なし 1件・価格なし 0件・出品者なし 0件、"
              "一覧ページ 1件中 件数も商品もないもの 0件");
    watch.ItemPagesUnanswered = 6;
    EXPECT_EQ(PageWatchFindings(watch),
              "商品ページ 2件中 商品名なし 1件・価格なし 0件・出品者なし 0件、"
              "応答のない商品ページ 6件、一覧ページ 1件中 件数も商品もないもの 0件");
    EXPECT_EQ(PageWatchFindings(watch, false),
              "of 2 product pages, 1 without a name, 0 without a price, 0 without a seller; "
              "6 product pages without an answer; of 1 listing pages, 0 with neither a count "
              "nor a product");
}

// A listing is blank when it has neither a count nor products, or when a count is given but no
// product is read. A count of 0 with no products is a real answer.
TEST(IsBlankListing, ACountOfZeroIsAnAnswerAMissingOrUnkeptCountIsNot) {
    struct Case {
        const char* name;
        ListingSigns signs;
        bool blank;
    } cases[] = {
        {"nothing at all", {std::nullopt, 0}, true},
        {"a count of 0: nothing matched", {0, 0}, false},
        {"a count with its products", {12, 12}, false},
        {"products without a count", {std::nullopt, 3}, false},
        {"a count but no product to go with it", {12, 0}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsBlankListing(c.signs), c.blank) << c.name;
}

std::string CountLine(const std::string& count) {
    return "<p class=\"totalitem_num\">該当件数<span>" + count + "</span>件</p>";
}

// A link to the seller's item_1.html page whose text carries the listing count.
std::string CountLink(const std::string& text) {
    return "<a href=\"/buyer/555/item_1.html\">" + text + "</a>";
}

TEST(ReadListingSigns, ReadTheCountsAndEntriesTheCrawlsRead) {
    const auto result = [](const std::vector<std::string>& lines) {
        return ReadResultPageSigns(PageLines(PageAfter(2000, lines)));
    };
    ListingSigns signs = result({CountLine("2"), "syo_i=\"11\" x", "syo_i=\"12\" x"});
    EXPECT_EQ(signs.count, 2);
    EXPECT_EQ(signs.products, 2);
    signs = result({CountLine("0")});  // the sample marketplace's page for a search without hits
    EXPECT_EQ(signs.count, 0);
    EXPECT_FALSE(IsBlankListing(signs));
    // Markup without the totalitem_num line gives no count. The li entries are not read as
    // products either, so the page is blank.
    signs = result({"<p class=\"total-count\">2件</p>", "<li data-id=\"11\">"});
    EXPECT_EQ(signs.count, std::nullopt);
    EXPECT_TRUE(IsBlankListing(signs));
    // A count that is not a number is no count.
    EXPECT_EQ(result({CountLine("many")}).count, std::nullopt);

    const auto seller = [](const std::vector<std::string>& lines, bool sales) {
        return ReadSellerPageSigns(PageLines(PageAfter(500, lines)), sales);
    };
    const std::string entry = "<p class=\"buyeritem_name\">";
    // The count comes from the link text and the products from the buyeritem_name entries, read
    // separately: 3 against 2.
    EXPECT_EQ(seller({CountLink("3件"), entry, entry}, false).count, 3);
    EXPECT_EQ(seller({CountLink("3件"), entry, entry}, false).products, 2);
    EXPECT_FALSE(IsBlankListing(seller({CountLink("0件")}, false)));
    // A sales record of one page has no pager: the count link says it is a seller's page.
    EXPECT_FALSE(IsBlankListing(seller({CountLink("3件")}, true)));
    EXPECT_EQ(seller({CountLink("3件"), "<a href=\"/buyer/555/sales_2.html\">2</a>"}, true).count,
              55);
    // A count link that does not point at item_1.html is not read, so the page is blank.
    EXPECT_TRUE(IsBlankListing(seller({"<a href=\"/buyer/555/items/\">3件</a>"}, false)));
    EXPECT_TRUE(IsBlankListing(seller({}, true)));
}

// The fake pages object answers every page with 200, and its default body has no marker. So the
// first crawl counts one listing page, and it is blank.
TEST(PageWatch, CrawlsCountOnlyListingPagesAnsweredWith2xx) {
    test::JobFixture f;
    const ItemHandler none = [](JobContext&, const std::string&) {};
    // The fake answers every page with 200; the default body has no marker.
    CrawlSearchResults(f.context, "-O1/?", none);
    EXPECT_EQ(f.progress.Watch.ListingPages, 1);
    EXPECT_EQ(f.progress.Watch.ListingPagesBlank, 1);

    // A count-of-0 page raises the listing pages to 2 but leaves the blank count at 1.
    f.pages.pages["https://zelvo.test/r/-O2/?"] = PageAfter(2000, {CountLine("0")});
    CrawlSearchResults(f.context, "-O2/?", none);
    EXPECT_EQ(f.progress.Watch.ListingPages, 2);
    EXPECT_EQ(f.progress.Watch.ListingPagesBlank, 1);

    f.job.Seller = "555";
    // The seller crawl reads item_1.html; its "0件" link is a count of zero, so it is counted as a
    // listing page but not as blank.
    f.pages.pages["https://zelvo.test/buyer/555/item_1.html"] = PageAfter(500, {CountLink("0件")});
    CrawlSellerItems(f.context, none);
    EXPECT_EQ(f.progress.Watch.ListingPages, 3);
    EXPECT_EQ(f.progress.Watch.ListingPagesBlank, 1);

    // An unanswered page adds to neither counter.
    f.pages.answer = false;  // no answer: no evidence either way
    CrawlSearchResults(f.context, "-O1/?", none);
    EXPECT_EQ(f.progress.Watch.ListingPages, 3);
}

}  // namespace
}  // namespace zelvo

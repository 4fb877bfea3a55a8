#include "engine/seller_crawl.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/fakes.h"
#include "text/cp932_text.h"

namespace zelvo {
namespace {

using test::PageAfter;

// The count link ReadSellerItemTotal reads: its span holds the total followed by 件.
std::string CountLink(const std::string& text) {
    return "<a href=\"/buyer/555/item_1.html\"><span>" + text + "</span></a>";
}

// A pager link to sales page <page>, with the text shown for it.
std::string PagerLink(const std::string& page, const std::string& text) {
    return "<a href=\"/buyer/555/sales_" + page + ".html\">" + text + "</a>";
}

// Commas are dropped and blanks around the number and before 件 are ignored. Negative or
// non-numeric text gives 0, and anything past INT_MAX gives INT_MAX.
TEST(ReadSellerItemTotal, ReadsThePlainCountOfTheCountLink) {
    struct Case {
        std::string text;
        int expected;
    } cases[] = {{"12件", 12},
                 {"0件", 0},
                 {"1,200件", 1200},
                 {"12,345,678件", 12345678},
                 {" 7 件 ", 7},
                 {"many", 0},
                 {"-48件", 0},
                 {"-99999999999件", 0},
                 {"2147483647件", INT_MAX},
                 {"99999999999件", INT_MAX}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReadSellerItemTotal(PageLines(PageAfter(500, {CountLink(c.text)}))), c.expected)
            << c.text;
    }
    // Lines before index 500 are never examined.
    EXPECT_EQ(ReadSellerItemTotal(PageLines(PageAfter(499, {CountLink("12件"), "x"}))), 0);
}

// A last-page (最後) link gives its page times 30, so 7 gives 210. The highest numbered link n gives
// 30n-5, so 3 gives 85, and in the sales test below 2 gives 55. A lone link to page 1 gives 30. A
// footer line ends the scan, and products past int become INT_MAX.
TEST(ReadSellerSalesTotal, EstimatesThirtyPerPageFromThePager) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int expected;
    } cases[] = {
        {"numbered links 2 and 3",
         {PagerLink("2", "2"), PagerLink("3", "3"), PagerLink("2", "&gt;")},
         85},
        {"last-page link", {PagerLink("2", "2"), PagerLink("7", "<span>最後</span>")}, 210},
        {"single link 1", {PagerLink("1", "1")}, 30},
        {"no pager", {"<p>nothing</p>"}, 0},
        {"footer ends the scan", {"<div id=\"footer\">", PagerLink("3", "3")}, 0},
        {"last-page link without a number", {"<a href=\"/sales_x\">最後</a>"}, 0},
        {"last-page link just within int",
         {PagerLink("71582788", "<span>最後</span>")},
         2147483640},
        {"numbered link just within int", {PagerLink("71582788", "71582788")}, 2147483635},
        {"last-page link to page 100000000",
         {PagerLink("2", "2"), PagerLink("100000000", "<span>最後</span>")},
         INT_MAX},
        {"numbered link 100000000", {PagerLink("100000000", "100000000")}, INT_MAX},
        {"last page beyond int", {PagerLink("99999999999", "<span>最後</span>")}, INT_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadSellerSalesTotal(PageLines(PageAfter(500, c.lines))), c.expected) << c.name;
    }
}

// The ID sits between "/item/" and the next "/", and "item" is matched in any case. An href with
// no slash or no closing quote gives no ID.
TEST(ReadEntryItemId, TakesTheProductIdFromTheLink) {
    EXPECT_EQ(ReadEntryItemId("<a href=\"/item/98765/\">Bag</a>"), "98765");
    EXPECT_EQ(ReadEntryItemId("<a href=\"/ITEM/98765/\">Bag</a>"), "98765");
    EXPECT_EQ(ReadEntryItemId("<a href=\"item\">Bag</a>"), std::nullopt);  // no "/"
    EXPECT_EQ(ReadEntryItemId("<a href=/item/1/>Bag</a>"), std::nullopt);  // no closing quote
}

// One listing entry as the seller pages write it: the price line four lines
// before the name marker, the name line after it, dispatch and deadline below.
std::vector<std::string> Entry(const std::string& name_line, const std::string& price_id) {
    return {
        "<p class=\"entry\" id=\"item_price_t_" + price_id + "\">",
        "<span>&yen;9,800</span>",
        "</p>",
        "<div>",
        "<p class=\"buyeritem_name\">",
        name_line,
        "</p>",
        "<div>",
        "<span>東京</span>",
        "</div>",
        "<p>",
        "<span>購入期限：2026/12/31</span>",
        "</p>",
        "</div>",
    };
}

// Entries carry IDs first through first+count-1, each both in its product link and as its price
// ID.
std::vector<std::string> Entries(int count, int first = 1) {
    std::vector<std::string> lines;
    for (int i = first; i < first + count; ++i) {
        for (const std::string& line :
             Entry("<a href=\"/item/" + std::to_string(i) + "/\">Item</a>", std::to_string(i))) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The seller ID keeps its blanks so that the trimming shows in the requested addresses.
struct SellerRun {
    test::JobFixture f;
    std::vector<std::string> extracted;

    // The recorder keeps each handed-over ID in order.
    SellerRun() { f.job.Seller = " 555 "; }
    ItemHandler Recorder() {
        return [this](JobContext&, const std::string& id) { extracted.push_back(id); };
    }
    // Only the first item page is stored; the crawl fetches it at the trimmed seller address.
    void Items(const std::vector<std::string>& lines) {
        f.pages.pages["https://zelvo.test/buyer/555/item_1.html"] = PageAfter(500, lines);
        CrawlSellerItems(f.context, Recorder());
    }
};

// The total from the count link becomes SearchCount and the progress reset ("reset 100"). Each
// entry then sends "step" and "text n/100". Of the 35 entries, only the first thirty are handled.
TEST(CrawlSellerItems, HandlesAtMostThirtyEntriesOfTheFirstPage) {
    SellerRun run;
    std::vector<std::string> lines{CountLink("100件")};
    for (const std::string& line : Entries(35)) lines.push_back(line);
    run.Items(lines);
    ASSERT_EQ(run.extracted.size(), 30u);
    EXPECT_EQ(run.extracted.front(), "1");
    EXPECT_EQ(run.extracted.back(), "30");
    EXPECT_EQ(run.f.progress.SearchCount, 100);
    EXPECT_EQ(run.f.host.events.front(), "reset 100");
    EXPECT_EQ(run.f.host.events[1], "step");
    EXPECT_EQ(run.f.host.events[2], "text 1/100");
}

// A shop of a thousand listings or more writes its count with a separator.
TEST(CrawlSellerItems, ReadsABigShopLikeAnyOther) {
    SellerRun run;
    std::vector<std::string> lines{CountLink("1,200件")};
    for (const std::string& line : Entries(31)) lines.push_back(line);
    run.Items(lines);
    EXPECT_EQ(run.extracted.size(), 30u);
    EXPECT_EQ(run.f.progress.SearchCount, 1200);
}

// A total of 2 ends the scan after two entries, even though five are on the page.
TEST(CrawlSellerItems, StopsWhenTheTotalIsReached) {
    SellerRun run;
    std::vector<std::string> lines{CountLink("2件")};
    for (const std::string& line : Entries(5)) lines.push_back(line);
    run.Items(lines);
    EXPECT_EQ(run.extracted, (std::vector<std::string>{"1", "2"}));
}

// A total of 0 sends no progress events and hands over nothing, though the page is still fetched
// once.
TEST(CrawlSellerItems, ZeroCountReadsNothingAndSendsNothing) {
    SellerRun run;
    std::vector<std::string> lines{CountLink("0件")};
    for (const std::string& line : Entries(3)) lines.push_back(line);
    run.Items(lines);
    EXPECT_TRUE(run.extracted.empty());
    EXPECT_TRUE(run.f.host.events.empty());
    EXPECT_EQ(run.f.pages.requested,
              (std::vector<std::string>{"https://zelvo.test/buyer/555/item_1.html"}));
}

// The linkless entry is written with the prefix 【指名レスポンス出品】 and its entities decoded (&quot;
// becomes ”). The deadline date and the place from below the name fill later columns. It is
// counted like a handed-over entry, so ItemCurrent reaches 2.
TEST(CrawlSellerItems, EntryWithoutProductLinkWritesTheShortenedLine) {
    SellerRun run;
    std::vector<std::string> lines{CountLink("3件")};
    for (const std::string& line : Entry("<span>Bag &amp; &quot;Co&quot; &#x27;26</span>", "R77")) {
        lines.push_back(line);
    }
    for (const std::string& line : Entries(1, 5)) lines.push_back(line);
    run.Items(lines);
    EXPECT_EQ(run.extracted, (std::vector<std::string>{"5"}));  // no page fetched for R77
    const std::string expected_line =
        "\"R77\",\"" + Sjis("【指名レスポンス出品】Bag & ”Co” '26") +
        "\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"2026/12/31\",\"\",\"" +
        Sjis("東京") +
        "\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
    EXPECT_EQ(run.f.Csv(), expected_line);
    EXPECT_EQ(run.f.progress.JobResult, JobOutcome::kLinesWritten);
    EXPECT_EQ(run.f.progress.ItemCurrent, 2);
}

// Keeping 13 of the entry's lines ends the page at marker+8. That is too near the end for a line
// to be written, though the entry still raises ItemCurrent.
TEST(CrawlSellerItems, EntryTooNearTheEndIsCountedButNotWritten) {
    SellerRun run;
    std::vector<std::string> lines{CountLink("1件")};
    const std::vector<std::string> entry = Entry("<span>Late</span>", "R1");
    // The page ends at line j+8 of the entry (its marker is entry line 4).
    lines.insert(lines.end(), entry.begin(), entry.begin() + 13);
    run.Items(lines);
    EXPECT_EQ(run.f.Csv(), "");
    EXPECT_EQ(run.f.progress.ItemCurrent, 1);
}

// The malformed link neither counts toward the total of 2 nor reaches the handler, so both real
// entries still do.
TEST(CrawlSellerItems, EntryWithMalformedLinkIsSkippedUncounted) {
    SellerRun run;
    std::vector<std::string> lines{CountLink("2件")};
    for (const std::string& line : Entry("<a href=item-9>Odd</a>", "9")) lines.push_back(line);
    for (const std::string& line : Entries(2, 1)) lines.push_back(line);
    run.Items(lines);
    EXPECT_EQ(run.extracted, (std::vector<std::string>{"1", "2"}));
}

// The sales page is fetched at sales_1.html. Its pager (highest link 2) estimates 55, which goes
// into ItemTotal and the reset, where the item crawl used SearchCount.
TEST(CrawlSellerSales, ReadsTheSalesPageWithItsEstimatedTotal) {
    SellerRun run;
    std::vector<std::string> lines = Entries(3);
    lines.push_back(PagerLink("2", "2"));
    run.f.pages.pages["https://zelvo.test/buyer/555/sales_1.html"] = PageAfter(500, lines);
    CrawlSellerSales(run.f.context, run.Recorder());
    EXPECT_EQ(run.extracted, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(run.f.progress.ItemTotal, 55);
    EXPECT_EQ(run.f.host.events.front(), "reset 55");
}

// The stop is checked between entries, so only the entry being handled when it arrives is handed
// over.
TEST(CrawlSellerItems, StopWhileScanningEndsAfterTheCurrentEntry) {
    SellerRun run;
    std::vector<std::string> lines{CountLink("10件")};
    for (const std::string& line : Entries(10)) lines.push_back(line);
    run.f.pages.pages["https://zelvo.test/buyer/555/item_1.html"] = PageAfter(500, lines);
    CrawlSellerItems(run.f.context, [&](JobContext& context, const std::string& id) {
        run.extracted.push_back(id);
        context.RequestStop();
    });
    EXPECT_EQ(run.extracted, (std::vector<std::string>{"1"}));
}

}  // namespace
}  // namespace zelvo

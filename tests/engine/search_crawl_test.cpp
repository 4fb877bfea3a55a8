/*
 * Tests the search side of a crawl. BuildSearchAddress turns a job and a category-tree index into
 * a search path and a status caption. ReadResultCount and ReadResultItemId parse a results page,
 * and CrawlSearchResults ties these together. Pages come from the fake page store in a JobFixture,
 * keyed by full address, and each product ID found goes to a recording handler. The host's
 * recorded events show which progress updates the crawl sent.
 */
#include "engine/search_crawl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fakes.h"
#include "text/cp932_text.h"

namespace zelvo {
namespace {

using test::PageAfter;

// A tree with one second-level node and two third-level nodes under it.
std::vector<CategoryTreeNode> SmallTree() {
    // The fourth value is the code that goes into the path, and the third links a node to its
    // parent (both lower nodes point at index 0). Names keep their blanks so the tests can show
    // that the caption trims them.
    return {
        {0, Sjis(" バッグ "), -1, 1100},
        {1, Sjis(" トートバッグ "), 0, 2345},
        {1, Sjis(" ショルダーバッグ"), 0, 2346},
    };
}

// Index -1 means no tree node: the path then carries the job's top-level code when Category is
// set, and no code otherwise. A tree node's caption joins its parent's trimmed name and its own
// with " > ".
TEST(BuildSearchAddress, ComposesPathAndCaptionFromTheJob) {
    struct Case {
        const char* name;
        std::function<void(RetrievalJob&)> setup;
        int index;
        std::string path;
        std::string caption;
    } cases[] = {
        {"all categories", [](RetrievalJob&) {}, -1, "-O1/?", "全カテゴリ"},
        {"tree node with everything",
         [](RetrievalJob& j) {
             // Order goes into the path one higher: 1 becomes O2, and the default 0 becomes O1.
             j.Order = 1;
             // The keyword is percent-encoded as lowercase UTF-8 hex, and its inner blank becomes
             // "+".
             j.Word = Sjis("バッグ 黒");
             // Both bounds give pc=1000-5000; the later cases show that a lone upper bound gets a
             // lower bound of 0 and is trimmed, while a lone lower bound stands alone.
             j.PriceMin = "1000";
             j.PriceMax = "5000";
             // Condition1 alone adds rp=1 after the price part.
             j.Condition1 = true;
         },
         1, "-C2345O2/%e3%83%90%e3%83%83%e3%82%b0+%e9%bb%92/?&pc=1000-5000&rp=1",
         "バッグ > トートバッグ"},
        {"second-level node", [](RetrievalJob&) {}, 0, "-C1100O1/?", "バッグ"},
        {"top-level category",
         [](RetrievalJob& j) {
             // With a top-level Category, the caption is CategoryName and the code is taken from
             // the job as given.
             j.Category = 3;
             j.CategoryName = Sjis("メンズファッション");
             j.TopCategoryCode = "2000";
         },
         -1, "-C2000O1/?", "メンズファッション"},
        {"top-level category without a code",
         [](RetrievalJob& j) {
             // A top-level category whose code is empty still gets a C part, with 0.
             j.Category = 9;
             j.CategoryName = Sjis("X");
         },
         -1, "-C0O1/?", "X"},
        {"order outside 0 to 4", [](RetrievalJob& j) { j.Order = 5; }, -1, "-/?", "全カテゴリ"},
        {"keyword trimmed, inner blanks and reserved bytes encoded",
         [](RetrievalJob& j) {
             j.Order = 4;
             // Outer blanks are trimmed. The characters / ? & = ~ are encoded, while ! $ ' ( ) * -
             // . @ _ go out as typed.
             j.Word = "  a b/c?d&e=f~g!$'()*-.@_  ";
         },
         -1, "-O5/a+b%2fc%3fd%26e%3df%7eg!$'()*-.@_/?", "全カテゴリ"},
        // A UTF-8 job asks for the keyword as typed: a character that CP932
        // lacks ("?" in Word) or folds into another (the wave dash) goes out
        // as its own UTF-8 bytes. A Shift-JIS job asks for what Word holds.
        {"UTF-8 job, keyword with characters CP932 lacks",
         [](RetrievalJob& j) {
             j.Encoding = CsvEncoding::kUtf8;
             j.Word = Sjis("♡バッグ〜");
             j.WordUtf8 = "♡バッグ〜";
         },
         -1, "-O1/%e2%99%a1%e3%83%90%e3%83%83%e3%82%b0%e3%80%9c/?", "全カテゴリ"},
        {"Shift-JIS job, the same keyword",
         [](RetrievalJob& j) {
             // Here ♡ has already become "?" in Word, so it goes out as %3f, and the wave dash
             // goes out as the UTF-8 of the character CP932 folded it into.
             j.Word = Sjis("♡バッグ〜");
             j.WordUtf8 = "♡バッグ〜";
         },
         -1, "-O1/%3f%e3%83%90%e3%83%83%e3%82%b0%ef%bd%9e/?", "全カテゴリ"},
        {"UTF-8 job stored without the typed keyword",
         [](RetrievalJob& j) {
             j.Encoding = CsvEncoding::kUtf8;
             // With WordUtf8 empty, a UTF-8 job falls back to Word, trimmed and sent as UTF-8.
             j.Word = Sjis(" バッグ ");
         },
         -1, "-O1/%e3%83%90%e3%83%83%e3%82%b0/?", "全カテゴリ"},
        {"upper price only", [](RetrievalJob& j) { j.PriceMax = " 3000 "; }, -1, "-O1/?&pc=0-3000",
         "全カテゴリ"},
        {"lower price only", [](RetrievalJob& j) { j.PriceMin = "3000"; }, -1, "-O1/?&pc=3000",
         "全カテゴリ"},
        {"all conditions",
         [](RetrievalJob& j) {
             // All five conditions add their parameters in a fixed order after the price part.
             j.Condition1 = j.Condition2 = j.Condition3 = j.Condition4 = j.Condition5 = true;
         },
         -1, "-O1/?&rp=1&tag_ids=418&nb=1&duty=1&re=1", "全カテゴリ"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh fixture, so no setup or caption carries over to the next one.
        test::JobFixture f;
        f.job.CategoryTree = SmallTree();
        c.setup(f.job);
        EXPECT_EQ(BuildSearchAddress(f.context, c.index), c.path) << c.name;
        EXPECT_EQ(Cp932ToUtf8(f.progress.StatusCaption), c.caption) << c.name;
    }
}

// The launch looked the top-level code up before the job started and put it
// into the job; the worker reads it from there, without a word to its host
// (no database call on the worker's thread).
TEST(BuildSearchAddress, TakesTheTopLevelCodeFromTheJob) {
    // The progress also takes the code, and no host event is recorded.
    test::JobFixture f;
    f.job.Category = 3;
    f.job.CategoryName = Sjis("メンズファッション");
    f.job.TopCategoryCode = "1002";
    EXPECT_EQ(BuildSearchAddress(f.context, -1), "-C1002O1/?");
    EXPECT_EQ(f.progress.TopCategoryCode, "1002");
    EXPECT_TRUE(f.host.events.empty());
}

// The count line ReadResultCount looks for: a "<p " head with class totalitem_num and the number
// inside the span.
std::string CountLine(const std::string& count) {
    return "<p class=\"totalitem_num\">該当件数<span>" + count + "</span>件</p>";
}

// A product line; ReadResultItemId takes the first quoted value after the "=".
std::string ProductLine(const std::string& id) {
    return "syo_i=\"" + id + "\" data-x=\"1\"";
}

// Lines before index 2000 are never read, so a page of exactly 2000 lines gives 0. Commas are
// dropped. Counts above 3600, including those beyond int, become 3600, and negative or non-numeric
// counts give 0.
TEST(ReadResultCount, ReadsTheCountLineFromIndex2000On) {
    struct Case {
        const char* name;
        std::string page;
        int expected;
    } cases[] = {
        {"plain count", PageAfter(2000, {CountLine("12")}), 12},
        {"grouped and capped", PageAfter(2100, {CountLine("5,000")}), 3600},
        {"beyond int, capped", PageAfter(2000, {CountLine("99,999,999,999")}), 3600},
        {"before index 2000", PageAfter(1999, {CountLine("12"), "x"}), 0},
        {"page of 2000 lines", PageAfter(1999, {CountLine("12")}), 0},
        {"not a number", PageAfter(2000, {CountLine("many")}), 0},
        {"negative", PageAfter(2000, {CountLine("-1,234")}), 0},
        {"head must be <p ", PageAfter(2000, {"<div class=\"totalitem_num\">12件</div>"}), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadResultCount(PageLines(c.page)), c.expected) << c.name;
    }
}

// Either quote opens the value and a double quote closes it, so '77" gives 77. A line with no "="
// or no closing quote gives no ID.
TEST(ReadResultItemId, TakesTheFirstQuotedAttributeValue) {
    EXPECT_EQ(ReadResultItemId("  syo_i=\"12345\" x=\"y\""), "12345");
    EXPECT_EQ(ReadResultItemId("syo_i='77\""), "77");
    EXPECT_EQ(ReadResultItemId("syo_i no equals"), std::nullopt);
    EXPECT_EQ(ReadResultItemId("syo_i=\"unclosed"), std::nullopt);
}

// The page is stored under the fixture's search base plus the address that Run passes.
struct CrawlRun {
    std::vector<std::string> extracted;
    test::JobFixture fixture;

    void Run(const std::string& page) {
        fixture.pages.pages["https://zelvo.test/r/-O1/?"] = page;
        CrawlSearchResults(fixture.context, "-O1/?",
                           [this](JobContext&, const std::string& id) { extracted.push_back(id); });
    }
};

std::vector<std::string> Products(int count, int first = 1) {
    std::vector<std::string> lines;
    for (int i = first; i < first + count; ++i) lines.push_back(ProductLine(std::to_string(i)));
    return lines;
}

// A count of 5000 is first capped to 3600, then at most 80 products of the page are handed over.
// ItemCurrent ends equal to the number handed over.
TEST(CrawlSearchResults, HandsOverAtMostTheCountAndAtMost80Products) {
    struct Case {
        const char* name;
        std::string count;
        int products;
        size_t expected;
    } cases[] = {
        {"count smaller than the page", "12", 20, 12},
        {"count capped, 80 per page", "5000", 120, 80},
        {"fewer products than the count", "50", 7, 7},
    };
    for (const Case& c : cases) {
        CrawlRun run;
        std::vector<std::string> lines{CountLine(c.count)};
        for (const std::string& line : Products(c.products)) lines.push_back(line);
        run.Run(PageAfter(2000, lines));
        EXPECT_EQ(run.extracted.size(), c.expected) << c.name;
        EXPECT_EQ(run.fixture.progress.ItemCurrent, static_cast<int>(c.expected)) << c.name;
        EXPECT_EQ(run.extracted.front(), "1") << c.name;
    }
}

// The two broken syo_i lines and the noise are skipped without raising the count. With a count of
// 3, D is never reached, and each handled product sends one "text n/3".
TEST(CrawlSearchResults, SkipsMalformedProductLinesWithoutCountingThem) {
    CrawlRun run;
    run.Run(
        PageAfter(2000, {CountLine("3"), "syo_i broken", ProductLine("A"), "syo_i=\"open",
                         "<p>noise</p>", ProductLine("B"), ProductLine("C"), ProductLine("D")}));
    EXPECT_EQ(run.extracted, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(run.fixture.host.events,
              (std::vector<std::string>{"text 1/3", "text 2/3", "text 3/3"}));
}

// A count of 0 hands over no products, even though one is on the page. The page is fetched once,
// and one "text 0/0" is sent.
TEST(CrawlSearchResults, PageWithoutMatchesShowsTheCountsOnce) {
    CrawlRun run;
    run.Run(PageAfter(2000, {CountLine("0"), ProductLine("A")}));
    EXPECT_TRUE(run.extracted.empty());
    EXPECT_EQ(run.fixture.host.events, (std::vector<std::string>{"text 0/0"}));
    EXPECT_EQ(run.fixture.pages.requested,
              (std::vector<std::string>{"https://zelvo.test/r/-O1/?"}));
}

// The stop is checked between products, so the second product finishes and the third is never
// handed over.
TEST(CrawlSearchResults, StopEndsTheScanAfterTheCurrentProduct) {
    test::JobFixture f;
    std::vector<std::string> lines{CountLine("10")};
    for (const std::string& line : Products(10)) lines.push_back(line);
    f.pages.pages["https://zelvo.test/r/x"] = PageAfter(2000, lines);
    std::vector<std::string> extracted;
    CrawlSearchResults(f.context, "x", [&](JobContext& context, const std::string& id) {
        extracted.push_back(id);
        if (extracted.size() == 2) context.RequestStop();
    });
    EXPECT_EQ(extracted, (std::vector<std::string>{"1", "2"}));
}

}  // namespace
}  // namespace zelvo

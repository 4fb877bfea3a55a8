// The page check on small pages: which families pass, that an empty result or
// an empty shop is not a missing marker, and the walk over the pages in the
// job's order, which a stop ends at once, its pause included.
#include "engine/page_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fakes.h"
#include "engine/page_check_walk.h"

namespace zelvo {
namespace {

using test::PageAfter;

// Joins the names of the failed families, in their order, each in brackets. An empty string
// therefore means every family passed, and two failures read as "[a][b]".
std::string Failed(const std::vector<FamilyCheck>& checks) {
    std::string names;
    for (const FamilyCheck& check : checks) {
        if (!check.Passed()) names += "[" + check.family + "]";
    }
    return names;
}

// The opening of the match count line as these pages carry it. Each case appends its own count
// digits and closing tags.
const std::string kCount = "<p class=\"totalitem_num\">該当件数<span>";

// A result page passes with a count of 0 even without any syo_i entry, because zero hits is an
// answer and not a missing marker. A nonzero count without entries fails only the entries family.
// Markup that lacks the count line fails both families.
TEST(CheckPages, ListingFamiliesPassWithTheirMarkersOrWithACountOfZero) {
    struct Case {
        const char* name;
        std::vector<FamilyCheck> checks;
        std::string failed;
    } cases[] = {
        {"a result page",
         CheckResultPage(PageLines(PageAfter(2000, {kCount + "2</span>件</p>", "syo_i=\"7\" x"}))),
         ""},
        {"a search without hits",
         CheckResultPage(PageLines(PageAfter(2000, {kCount + "0</span>"}))), ""},
        {"a count without products",
         CheckResultPage(PageLines(PageAfter(2000, {kCount + "2</span>"}))),
         "[product entries (syo_i)]"},
        {"a result page renamed", CheckResultPage(PageLines(PageAfter(2000, {"<p>2件</p>"}))),
         "[match count (<p totalitem_)][product entries (syo_i)]"},
        {"a shop without listings",
         CheckSellerPage(PageLines(PageAfter(500, {"<a href=\"/buyer/5/item_1.html\">0件</a>"}))),
         ""},
        {"a shop's listings",
         CheckSellerPage(PageLines(
             PageAfter(500, {"<a href=\"/buyer/5/item_1.html\">1件</a>",
                             "<p class=\"buyeritem_name\">", "<a href=\"/item/77/\">Bag</a>"}))),
         ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Failed(c.checks), c.failed) << c.name;

    // cases[5] is "a shop's listings". This check depends on that position in the array.
    const std::vector<FamilyCheck> shop = cases[5].checks;
    ASSERT_EQ(shop.size(), 2u);
    EXPECT_EQ(shop[1].line, 501u);
    EXPECT_EQ(shop[1].value, "1 entry, first 77");
}

// Records what the walk tells, as text; can request a stop once a page's
// families are in.
class RecordingReport : public PageCheckReport {
public:
    void Fetching(std::string_view what, const std::string&) override {
        events.push_back("fetch " + std::string(what));
    }
    void NoAnswer(const std::string&) override { events.push_back("no answer"); }
    void AnsweredWith(long status) override { events.push_back(std::to_string(status)); }
    void Families(std::string_view what, const std::vector<FamilyCheck>&) override {
        events.push_back("read " + std::string(what));
        // Requests the stop as soon as the named page's families are in. It goes through the
        // StopRequest that the walk itself polls, which WalkFixture wires up. It needs `stop` to
        // be set whenever stop_after can match.
        if (stop_after == what) stop->Request();
    }
    void NotChecked(std::string_view what, Missing) override {
        events.push_back("skip " + std::string(what));
    }

    std::vector<std::string> events;
    std::string stop_after;
    StopRequest* stop = nullptr;
};

const char* kBase = "https://zelvo.test/";

// The constructor points the report at the fixture's own StopRequest, so a stop requested from
// Families is the one WalkPagesToCheck sees. check_panel returns no families, so the category
// panel never adds a failure.
struct WalkFixture {
    WalkFixture() {
        setup.base_address = kBase;
        setup.check_panel = [](const PageLines&) { return std::vector<FamilyCheck>{}; };
        report.stop = &stop;
    }
    PageCheckResult Walk() {
        return WalkPagesToCheck(setup, pages, dir.File("page.dat"), stop, report);
    }

    test::TempDir dir;
    PageCheckSetup setup;
    test::FakePages pages;
    StopRequest stop;
    RecordingReport report;
};

// With the default body, the result page gives no product ID and no seller is set. The walk skips
// the item and seller pages, naming each as "not checked", and fetches only the result page and
// the category panel, whose address ends in r/-C1001/.
TEST(CheckPages, WalksThePagesInTheJobsOrderAndNamesThoseItCouldNotChoose) {
    {
        SCOPED_TRACE("a result page without a product, no seller given");
        WalkFixture f;
        const PageCheckResult result = f.Walk();
        EXPECT_EQ(result.end, PageCheckResult::End::kWalked);
        EXPECT_EQ(f.report.events,
                  (std::vector<std::string>{"fetch search result page", "read search result page",
                                            "skip item page", "skip seller page",
                                            "fetch category panel", "read category panel"}));
        EXPECT_EQ(f.pages.requested.size(), 2u);
        EXPECT_EQ(f.pages.requested.back(), std::string(kBase) + "r/-C1001/");
        EXPECT_EQ(result.failed,
                  (std::vector<std::string>{"search result page: match count (<p totalitem_)",
                                            "search result page: product entries (syo_i)",
                                            "item page: not checked", "seller page: not checked"}));
    }
    {
        // The body's syo_i="77" gives the walk a product to fetch at item/77/. The seller ID
        // appears in the third address, so all four pages are requested.
        SCOPED_TRACE("a product and a seller given: every page is fetched");
        WalkFixture f;
        f.setup.seller = "6700890";
        f.pages.default_body = PageAfter(2000, {kCount + "1</span>件</p>", "syo_i=\"77\" x"});
        EXPECT_EQ(f.Walk().end, PageCheckResult::End::kWalked);
        EXPECT_EQ(f.pages.requested.size(), 4u);
        EXPECT_EQ(f.pages.requested[1], std::string(kBase) + "item/77/");
        EXPECT_NE(f.pages.requested[2].find("6700890"), std::string::npos);
    }
    {
        // Without an answer to the first page, the walk ends as kUnreachable and reports nothing
        // after "no answer".
        SCOPED_TRACE("no answer ends the walk");
        WalkFixture f;
        f.pages.answer = false;
        const PageCheckResult result = f.Walk();
        EXPECT_EQ(result.end, PageCheckResult::End::kUnreachable);
        EXPECT_EQ(f.report.events,
                  (std::vector<std::string>{"fetch search result page", "no answer"}));
    }
}

// A stop during the pause before the next page ends the walk there: the pause
// is the job's own, cut short by the stop (an uncut one would take a minute
// and fetch the next page).
TEST(CheckPages, AStopDuringThePauseEndsTheWalkAtOnce) {
    // The stop is requested once the result page is read, and the one-minute pause then follows.
    // "fetch item page" is reported, yet only one request reaches the fake pages. So the stop cut
    // the pause short before the second fetch was made.
    WalkFixture f;
    f.setup.request_interval = std::chrono::minutes(1);
    f.report.stop_after = "search result page";
    f.pages.default_body = PageAfter(2000, {kCount + "1</span>件</p>", "syo_i=\"77\" x"});
    const PageCheckResult result = f.Walk();
    EXPECT_EQ(result.end, PageCheckResult::End::kStopped);
    EXPECT_EQ(f.pages.requested.size(), 1u);
    EXPECT_EQ(f.report.events,
              (std::vector<std::string>{"fetch search result page", "read search result page",
                                        "fetch item page"}));
}

}  // namespace
}  // namespace zelvo

// Noticing that the marketplace changed its pages, as programs against the
// sample marketplace on 127.0.0.1: its --redesign renames markers of the
// product pages and seller listings. A job then ends with the warning and its
// own exit code (its lines kept); zelvo-fetch --check-pages names the readers
// that miss their markers. Products that are merely missing never warn.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "app/fetch_e2e_support.h"
#include "app/terminal_texts.h"
#include "engine/page_watch.h"
#include "settings/exit_codes.h"

namespace zelvo {
namespace {

using namespace e2e;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The report's line of `family` (the first that names it), without its end.
std::string FamilyLine(const std::string& report, const std::string& family) {
    const size_t at = report.find(family);
    if (at == std::string::npos) return {};
    const size_t start = report.rfind('\n', at) + 1;
    return report.substr(start, report.find('\n', at) - start);
}

// The family's line says `status`, and a line number when it was found.
void ExpectFamily(const std::string& report, const std::string& family, const std::string& status) {
    const std::string line = FamilyLine(report, family);
    EXPECT_EQ(line.rfind("  " + status + " ", 0), 0u) << family << "\n" << report;
    EXPECT_EQ(Has(line, " line "), status == "found") << line;
}

// zelvo-fetch --check-pages; its report is on stdout.
ProgramRun CheckPages(const JobFolder& folder, const SampleMarket& market,
                      std::vector<std::string> args, std::string& report) {
    std::vector<std::string> argv = {
        ZELVO_FETCH,   "--check-pages", "--data-dir",    folder.Data(),        "--base-address",
        market.base(), "--ca-file",     market.CaFile(), "--request-interval", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramRun run = RunProgram(argv, folder.Log());
    report = test::ReadFileBytes(folder.Log() + ".out");
    return run;
}

// Every product of the marketplace, popular first: one result page of 80.
const std::vector<std::string> kEverything = {"--order", "0"};

TEST(PageWatchEndToEnd, ARedesignEndsTheJobWithTheWarningAndKeepsItsLines) {
    SampleMarket market({"--redesign"});
    ASSERT_TRUE(market.ok());
    {
        SCOPED_TRACE("search: the result page reads, the product pages give nothing");
        JobFolder folder;
        const ProgramRun run = Fetch(folder, market.base(), market.CaFile(), kEverything);
        EXPECT_EQ(run.exit_code, kExitPagesChanged) << run.stderr_text;
        EXPECT_TRUE(Has(run.stderr_text, kPagesChangedJa)) << run.stderr_text;
        EXPECT_TRUE(Has(run.stderr_text, kPagesChangedStatusJa)) << run.stderr_text;
        EXPECT_TRUE(Has(run.stderr_text, SayIn(Language::kJapanese, Msg::kCheckPagesHint)))
            << run.stderr_text;
        EXPECT_TRUE(Has(run.stderr_text, "商品ページ 80件中 商品名なし 80件・価格なし 80件"))
            << run.stderr_text;
        // The lines stay: the user decides what they are worth.
        EXPECT_EQ(CsvLines(test::ReadFileBytes(folder.Csv())).size(), 81u);
        EXPECT_TRUE(folder.LeftInDb().empty());
    }
    {
        SCOPED_TRACE("seller: the listings give neither a count nor an entry");
        JobFolder folder;
        const ProgramRun run =
            Fetch(folder, market.base(), market.CaFile(), {"--seller", "6700890", "--info", "2"});
        EXPECT_EQ(run.exit_code, kExitPagesChanged) << run.stderr_text;
        EXPECT_TRUE(Has(run.stderr_text, "該当する商品情報は見つかりませんでした。"));
        EXPECT_TRUE(Has(run.stderr_text, kPagesChangedJa)) << run.stderr_text;
        EXPECT_TRUE(Has(run.stderr_text, "件数も商品もないもの 2件")) << run.stderr_text;
    }
}

// Products deleted (404), a few pages that hold no product (three of the 80
// answer 200 with a page of their own), a page without an answer, a search
// without hits, an unknown seller: missing products, not changed pages.
TEST(PageWatchEndToEnd, MissingProductsAndEmptyResultsDoNotWarn) {
    struct Case {
        const char* name;
        std::vector<std::string> market;
        std::vector<std::string> job;
        int exit_code;
    } cases[] = {
        {"every product deleted", {"--fail", "/item/=404"}, kEverything, kExitLinesWritten},
        {"a few product pages malformed",
         {"--fail", "/item/310002=200"},
         kEverything,
         kExitLinesWritten},
        {"a product page without an answer",
         {"--fail", "/item/310003=503"},
         kEverything,
         kExitLinesWritten},
        {"a search without hits", {}, {"--word", "存在しない商品"}, kExitNothingFound},
        {"an unknown seller", {}, {"--seller", "999", "--info", "2"}, kExitNothingFound},
        {"a seller's listings", {}, {"--seller", "6700890", "--info", "2"}, kExitLinesWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleMarket market(c.market);
        ASSERT_TRUE(market.ok());
        JobFolder folder;
        const ProgramRun run = Fetch(folder, market.base(), market.CaFile(), c.job);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.stderr_text;
        EXPECT_FALSE(Has(run.stderr_text, kPagesChangedStatusJa)) << run.stderr_text;
    }
}

TEST(CheckPages, EveryReaderFindsItsMarkersOnTheSampleMarketplace) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    std::string report;
    const ProgramRun run = CheckPages(folder, market, {}, report);
    EXPECT_EQ(run.exit_code, kExitOk) << report << run.stderr_text;
    for (const char* page :
         {"search result page: ", "item page: ", "seller page: ", "category panel: "}) {
        EXPECT_TRUE(Has(report, std::string(page) + market.base())) << page << "\n" << report;
    }
    ExpectFamily(report, "product name (<h1)", "found");
    ExpectFamily(report, "price (<p price_txt)", "found");
    // The price as a Japanese spreadsheet shows the CSV's byte 0x5C, not a backslash.
    EXPECT_TRUE(Has(FamilyLine(report, "price (<p price_txt)"), "\u00a5")) << report;
    EXPECT_FALSE(Has(FamilyLine(report, "price (<p price_txt)"), "\\")) << report;
    ExpectFamily(report, "entries (<p buyeritem_name)", "found");
    EXPECT_TRUE(Has(FamilyLine(report, "product entries (syo_i)"), "80 entries, first "));
    EXPECT_FALSE(Has(report, "MISSING")) << report;
    EXPECT_TRUE(Has(report, SayIn(Language::kJapanese, Msg::kCheckPassed))) << report;
    EXPECT_TRUE(folder.LeftInDb().empty());
}

TEST(CheckPages, NamesTheReadersThatARedesignLeftWithoutMarkers) {
    SampleMarket market({"--redesign"});
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    std::string report;
    // The item page names no seller any more: the seller is given.
    const ProgramRun run = CheckPages(folder, market, {"--seller", "6700890"}, report);
    EXPECT_EQ(run.exit_code, kExitPagesChanged) << report << run.stderr_text;
    for (const char* missing :
         {"  item page: product name (<h1)\n", "  item page: price (<p price_txt)\n",
          "  item page: seller (<p buyer-section__name)\n",
          "  seller page: item count (<a item_1.html)\n",
          "  seller page: entries (<p buyeritem_name)\n"}) {
        EXPECT_TRUE(Has(report, missing)) << missing << "\n" << report;
    }
    // What the redesign left alone still reads.
    ExpectFamily(report, "product name (<h1)", "MISSING");
    ExpectFamily(report, "match count (<p totalitem_)", "found");
    ExpectFamily(report, "reviews (<sp syohintab_report)", "found");
    ExpectFamily(report, "second-level panel", "found");
    EXPECT_FALSE(Has(report, "  search result page: ")) << report;
    EXPECT_FALSE(Has(report, "  category panel: ")) << report;

    // Without --seller the seller page cannot be chosen, and says so.
    const ProgramRun unnamed = CheckPages(folder, market, {}, report);
    EXPECT_EQ(unnamed.exit_code, kExitPagesChanged);
    EXPECT_TRUE(Has(report, "seller page: not checked")) << report;
}

// A seller ID that is not one is refused before any page is asked for (here
// of an address where nothing listens, which would end the check as unreachable).
TEST(CheckPages, RefusesAnInvalidSellerBeforeAnyRequest) {
    JobFolder folder;
    const ProgramRun run =
        RunProgram({ZELVO_FETCH, "--check-pages", "--data-dir", folder.Data(), "--base-address",
                    "https://127.0.0.1:1/", "--seller", "no seller"},
                   folder.Log());
    EXPECT_EQ(run.exit_code, kExitInvalidInput) << run.stderr_text;
    EXPECT_EQ(test::ReadFileBytes(folder.Log() + ".out"), "");
}

// Ctrl-C while the check waits between pages (a pause of a minute) ends it
// at once, as a stopped job ends, and its page file goes with it.
TEST(CheckPages, InterruptDuringThePauseEndsTheCheckAndRemovesItsPageFile) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    ChildProcess check({ZELVO_FETCH, "--check-pages", "--data-dir", folder.Data(), "--base-address",
                        market.base(), "--ca-file", market.CaFile(), "--request-interval", "60000"},
                       {folder.Log() + ".out", folder.Log()});
    ASSERT_TRUE(check.started());
    // The first page has arrived in the page file: the check now waits.
    const auto page_arrived = [&] {
        for (const std::string& name : folder.LeftInDb()) {
            if (!test::ReadFileBytes(folder.Data() + "/db/" + name).empty()) return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitWhileRunning(check, page_arrived)) << test::ReadFileBytes(folder.Log());
    check.Signal(SIGINT);
    EXPECT_EQ(check.Wait(30s), kExitStopped) << test::ReadFileBytes(folder.Log());
    EXPECT_TRUE(folder.LeftInDb().empty());
}

}  // namespace
}  // namespace zelvo

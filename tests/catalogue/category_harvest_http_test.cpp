// The harvest through the real fetcher against category pages served on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>

#include "catalogue/category_harvest.h"
#include "catalogue_fixture.h"
#include "support/raw_http_server.h"
#include "web/page_fetcher.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

// Short timeouts and no retries make a fetch that fails give up at once rather than trying again.
FetcherOptions QuickOptions() {
    FetcherOptions options;
    options.connect_timeout = 2000ms;
    options.low_speed_time = 2s;
    options.retries = 0;
    options.retry_pause = 0ms;
    return options;
}

// Runs the real PageFetcher against a local server that serves the rendered catalogue pages, and
// checks that the harvest stores the catalogue's own rows.
TEST(HarvestOverHttpTest, ReadsTheServedPagesIntoTheDatabase) {
    const CategoryCatalogue catalogue = test::AwkwardCatalogue();
    const std::map<std::string, std::string> pages = RenderCategoryPages(catalogue);
    test::RawHttpServer server([&pages](const test::RecordedRequest& request) {
        // The request target begins with "/", which is stripped so that it matches the keys of the
        // rendered pages; any other path gets a 404.
        const auto found = pages.find(request.target.substr(1));
        return found == pages.end() ? test::Reply::Status(404, "Not Found", "<html></html>")
                                    : test::Reply::Ok(found->second);
    });
    test::TempDir dir;
    SqliteDb db = test::CreateCategoryDatabase(dir.File("zlv_data.db"));
    PageFetcher fetcher(QuickOptions());

    const HarvestResult result =
        HarvestCategories({fetcher, server.Url("/"), dir.File("tmp.dat"), db, {}, {}});
    server.Stop();

    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(ReadCategory2Rows(db), catalogue.second);
    EXPECT_EQ(ReadCategory3Rows(db), catalogue.third);
    // Six requests: one for the second-level page and one for each of the five second-level
    // categories.
    EXPECT_EQ(server.RequestCount(), 6);
}

// Nothing listens on the refused port, so the first fetch fails and the stored catalogue must stay
// as it was.
TEST(HarvestOverHttpTest, AnUnreachableMarketplaceChangesNothing) {
    test::RefusingPort port;
    test::TempDir dir;
    SqliteDb db = test::CreateCategoryDatabase(dir.File("zlv_data.db"));
    test::StoreCatalogue(db, test::AwkwardCatalogue());
    PageFetcher fetcher(QuickOptions());

    const HarvestResult result =
        HarvestCategories({fetcher, port.Url("/"), dir.File("tmp.dat"), db, {}, {}});

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(test::ReadCatalogue(db), test::AwkwardCatalogue());
}

}  // namespace
}  // namespace zelvo

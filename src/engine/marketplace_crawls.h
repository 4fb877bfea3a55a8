// The crawls of a real job, reading the marketplace's listing pages.
#pragma once

#include "engine/job_crawls.h"
#include "engine/search_crawl.h"

namespace zelvo {

class MarketplaceCrawls final : public JobCrawls {
public:
    // `extract_item` reads one product's page and writes its line.
    explicit MarketplaceCrawls(ItemHandler extract_item) : extract_item_(std::move(extract_item)) {}

    void CrawlSellerItems(JobContext& context) override;
    void CrawlSellerSales(JobContext& context) override;
    std::string BuildSearchAddress(JobContext& context, int category_index) override;
    void CrawlSearchResults(JobContext& context, const std::string& address) override;

private:
    ItemHandler extract_item_;
};

}  // namespace zelvo

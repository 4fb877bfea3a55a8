/*
 * Each crawl forwards to the free function of the same name, and the three listing crawls also get
 * the stored item handler, which reads each product page they find; building an address needs no
 * handler.
 */
#include "engine/marketplace_crawls.h"

#include "engine/seller_crawl.h"

namespace zelvo {

void MarketplaceCrawls::CrawlSellerItems(JobContext& context) {
    zelvo::CrawlSellerItems(context, extract_item_);
}

void MarketplaceCrawls::CrawlSellerSales(JobContext& context) {
    zelvo::CrawlSellerSales(context, extract_item_);
}

std::string MarketplaceCrawls::BuildSearchAddress(JobContext& context, int category_index) {
    return zelvo::BuildSearchAddress(context, category_index);
}

void MarketplaceCrawls::CrawlSearchResults(JobContext& context, const std::string& address) {
    zelvo::CrawlSearchResults(context, address, extract_item_);
}

}  // namespace zelvo

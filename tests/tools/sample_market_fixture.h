// The sample marketplace as the tests see it: built once from the shipped
// category database, answering targets without a network.
#pragma once

#include <string>
#include <string_view>

#include "catalogue/category_database.h"
#include "sample-market/market_site.h"
#include "text/page_lines.h"

#ifndef ZELVO_SHIPPED_CATEGORY_DB
#error "ZELVO_SHIPPED_CATEGORY_DB must name build/bin/db/zlv_data.db"
#endif

namespace zelvo::test {

inline constexpr std::string_view kMarketOrigin = "https://127.0.0.1:4443";
inline constexpr std::string_view kMarketBase = "https://127.0.0.1:4443/";

inline CategoryCatalogue ShippedCategories() {
    SqliteDb db = OpenCategoryDatabase(ZELVO_SHIPPED_CATEGORY_DB, /*writable=*/false);
    return {ReadCategory1Rows(db), ReadCategory2Rows(db), ReadCategory3Rows(db)};
}

inline const sample::MarketSite& ShippedSite() {
    static const sample::MarketSite site(sample::BuildMarket(ShippedCategories()),
                                         std::string(kMarketOrigin));
    return site;
}

inline const sample::Market& ShippedMarket() {
    return ShippedSite().market();
}

// The page at `target` as its reader gets it.
inline PageLines ServedPage(std::string_view target) {
    return PageLines(ShippedSite().Get(target).body);
}

}  // namespace zelvo::test

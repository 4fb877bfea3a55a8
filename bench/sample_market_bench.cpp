// Speed of the sample marketplace's pages: each request renders its page from
// the catalogue built at start. Target: a page well under 1 ms, so that the
// marketplace never shows in a whole-job timing.
#include <benchmark/benchmark.h>

#include <string>

#include "catalogue/category_database.h"
#include "sample-market/market_site.h"

namespace {

using zelvo::sample::MarketSite;

const MarketSite& Site() {
    static const MarketSite site = [] {
        zelvo::SqliteDb db = zelvo::OpenCategoryDatabase(ZELVO_SHIPPED_CATEGORY_DB, false);
        zelvo::CategoryCatalogue categories{zelvo::ReadCategory1Rows(db),
                                            zelvo::ReadCategory2Rows(db),
                                            zelvo::ReadCategory3Rows(db)};
        return MarketSite(zelvo::sample::BuildMarket(std::move(categories)),
                          "https://127.0.0.1:4443");
    }();
    return site;
}

void Serve(benchmark::State& state, const std::string& target) {
    const MarketSite& site = Site();
    size_t bytes = 0;
    for (auto _ : state) {
        const zelvo::sample::Answer answer = site.Get(target);
        bytes += answer.body.size();
        benchmark::DoNotOptimize(answer.body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Every product matches: the search sorts 1,350 and renders 80.
void BM_ResultPageAllProducts(benchmark::State& state) {
    Serve(state, "/r/-O1/?");
}
BENCHMARK(BM_ResultPageAllProducts);

void BM_ResultPageKeywordAndPrice(benchmark::State& state) {
    Serve(state, "/r/-C1001O3/%e3%83%88%e3%83%bc%e3%83%88/?&pc=1000-50000&rp=1");
}
BENCHMARK(BM_ResultPageKeywordAndPrice);

void BM_ProductPage(benchmark::State& state) {
    Serve(state, "/item/31000007/");
}
BENCHMARK(BM_ProductPage);

void BM_SellerSalesPage(benchmark::State& state) {
    Serve(state, "/buyer/1200345/sales_1.html");
}
BENCHMARK(BM_SellerSalesPage);

void BM_Picture(benchmark::State& state) {
    Serve(state, "/img/250521/31000007/01.jpg");
}
BENCHMARK(BM_Picture);

}  // namespace

BENCHMARK_MAIN();

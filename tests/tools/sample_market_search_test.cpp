// The sample marketplace's search: it reads every address the search crawl
// writes, and the keyword, price, order and conditions change what it finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "engine/retrieval_job.h"
#include "engine/search_crawl.h"
#include "sample-market/search_query.h"
#include "text/cp932_text.h"
#include "tools/sample_market_fixture.h"

namespace zelvo {
namespace {

using sample::Product;
using sample::SearchQuery;
using sample::SortOrder;

// A value with some fields set, the others as default.
template <typename T>
T With(const std::function<void(T&)>& set) {
    // Default-constructs a T and lets the callback set only the fields a case cares about, so
    // every other field keeps its default. Comparing a parsed query with With(expected) therefore
    // also checks that the fields a case never mentions stayed at their defaults.
    T value;
    set(value);
    return value;
}

// One round trip through the crawl and the parser. A category of 0 means no "C" segment goes into
// the target. The job callback fills the RetrievalJob that SearchPathTail turns into the rest of
// the path, and the expected callback fills the SearchQuery the marketplace must read back from
// it.
struct AddressCase {
    const char* name;
    long long category;  // 0: none
    std::function<void(RetrievalJob&)> job;
    std::function<void(SearchQuery&)> expected;
};

// The crawl composes the address; the marketplace must read back what the job asked for.
TEST(SampleSearchAddress, ReadsWhatTheCrawlWrites) {
    // Across the cases, the job's Order maps to the parsed sort order as follows: 0 gives
    // kPopular, 1 kNewest, 2 kCheapest, 3 kDearest and 4 kDeadline. An Order of 7 leaves the query
    // at its default, with no sort order.
    const AddressCase cases[] = {
        {"all categories", 0, [](RetrievalJob& j) { j.Order = 0; },
         [](SearchQuery& q) { q.order = SortOrder::kPopular; }},
        {"third level, keyword, price, sale", 2345,
         [](RetrievalJob& j) {
             // The keyword goes into the job as CP932 through Sjis, but the parser must give back
             // the same text as a UTF-8 string, with its inner space kept. The price limits are
             // strings in the job and integers in the query.
             j.Word = Sjis("バッグ 黒");
             j.PriceMin = "1000";
             j.PriceMax = "5000";
             j.Order = 1;
             j.Condition1 = true;
         },
         [](SearchQuery& q) {
             q.category = 2345;
             q.order = SortOrder::kNewest;
             q.keyword = "バッグ 黒";
             q.priceMin = 1000;
             q.priceMax = 5000;
             q.sale = true;
         }},
        {"lower price only", 1001,
         [](RetrievalJob& j) {
             // With a lower limit alone, the expected query sets only priceMin and leaves priceMax
             // at its default.
             j.PriceMin = "3000";
             j.Order = 2;
         },
         [](SearchQuery& q) {
             q.category = 1001;
             q.order = SortOrder::kCheapest;
             q.priceMin = 3000;
         }},
        {"upper price only", 0,
         [](RetrievalJob& j) {
             // With an upper limit alone, the expected query sets priceMin to 0 explicitly beside
             // priceMax.
             j.PriceMax = "3000";
             j.Order = 3;
         },
         [](SearchQuery& q) {
             q.order = SortOrder::kDearest;
             q.priceMin = 0;
             q.priceMax = 3000;
         }},
        {"every condition", 100105,
         [](RetrievalJob& j) {
             j.Order = 4;
             // The five job conditions line up in order with sale, readyToShip, excludeNoBrand,
             // noDuty and includeUnavailable on the query side.
             j.Condition1 = j.Condition2 = j.Condition3 = j.Condition4 = j.Condition5 = true;
         },
         [](SearchQuery& q) {
             q.category = 100105;
             q.order = SortOrder::kDeadline;
             q.sale = q.readyToShip = q.excludeNoBrand = q.noDuty = q.includeUnavailable = true;
         }},
        {"reserved characters in the keyword", 0,
         [](RetrievalJob& j) { j.Word = Sjis("  a/b?c&d=e~f+g%h  i "); },
         [](SearchQuery& q) {
             q.order = SortOrder::kPopular;
             // The expected keyword drops the leading and trailing spaces but keeps the double
             // space inside it. Each reserved character must survive the crawl's encoding and the
             // parser's decoding unchanged.
             q.keyword = "a/b?c&d=e~f+g%h  i";
         }},
        {"no sort order", 0, [](RetrievalJob& j) { j.Order = 7; }, [](SearchQuery&) {}},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the target the way the crawl's address does. For example, category 2345 gives
        // "/r/-C2345" followed by the tail, while category 0 gives "/r/-" followed directly by the
        // tail.
        const std::string target = "/r/-" +
                                   (c.category > 0 ? "C" + std::to_string(c.category) : "") +
                                   SearchPathTail(With(c.job));
        const std::optional<SearchQuery> query = sample::ParseSearchTarget(target);
        // ASSERT rather than EXPECT, because the next line dereferences the optional and must not
        // run when it is empty.
        ASSERT_TRUE(query.has_value()) << target;
        EXPECT_EQ(*query, With(c.expected)) << target;
    }
}

TEST(SampleSearchAddress, RefusesWhatIsNoSearchPath) {
    // Each target here must be refused. The set covers a bare prefix, an unknown segment letter,
    // "C" with no digits, order 9, a path without its trailing slash, extra path segments and a
    // product page.
    for (const char* target :
         {"/r/", "/r/-X1/?", "/r/-C/?", "/r/-O9/?", "/r/-O1", "/r/-O1/a/b/?", "/item/31000007/"}) {
        EXPECT_FALSE(sample::ParseSearchTarget(target).has_value()) << target;
    }
    // The harvest's category pages are searches without a sort order.
    EXPECT_EQ(sample::ParseSearchTarget("/r/-C1001/"),
              With<SearchQuery>([](SearchQuery& q) { q.category = 1001; }));
}

// Turns the indices FindProducts returns into product IDs while keeping their order, so the
// comparisons below check the ranking as well as the set of products.
std::vector<std::string> FoundIds(const SearchQuery& query) {
    std::vector<std::string> ids;
    for (int index : sample::FindProducts(test::ShippedMarket(), query)) {
        ids.push_back(test::ShippedMarket().products[static_cast<size_t>(index)].id);
    }
    return ids;
}

// A query with only the keyword and includeUnavailable set; every other field keeps its default.
SearchQuery Keyword(std::string keyword, bool include_unavailable = false) {
    SearchQuery query;
    query.keyword = std::move(keyword);
    query.includeUnavailable = include_unavailable;
    return query;
}

// The hand-made products: four carry "Harbor", one of them can no longer be bought.
TEST(SampleSearch, KeywordsMatchAllTheirWordsIgnoringAsciiCase) {
    using Ids = std::vector<std::string>;
    // A lowercase keyword still finds the products carrying "Harbor". Because includeUnavailable
    // is false, 31000035, the one that can no longer be bought, is left out.
    EXPECT_EQ(FoundIds(Keyword("harbor")), (Ids{"31000007", "31000014", "31000021"}));
    EXPECT_EQ(FoundIds(Keyword("HARBOR", true)),
              (Ids{"31000007", "31000014", "31000021", "31000035"}));
    // Every word of the keyword must match, so adding "a4" narrows the three products down to one.
    EXPECT_EQ(FoundIds(Keyword("harbor a4")), (Ids{"31000007"}));
    // The ideographic space U+3000 also separates words, giving the same result as an ASCII space.
    EXPECT_EQ(FoundIds(Keyword("harbor\u3000a4")), (Ids{"31000007"}));
    SearchQuery cheap = Keyword("harbor");
    cheap.order = SortOrder::kCheapest;
    cheap.priceMin = 5000;
    cheap.priceMax = 20000;
    // The price range 5000 to 20000 leaves two of the three "harbor" products, listed in kCheapest
    // order.
    EXPECT_EQ(FoundIds(cheap), (Ids{"31000014", "31000021"}));
    EXPECT_TRUE(FoundIds(Keyword("存在しない商品")).empty());
}

// The passes predicate decides independently of FindProducts which products a filter should keep,
// so the test can compute the expected set on its own.
struct FilterCase {
    const char* name;
    std::function<void(SearchQuery&)> query;
    std::function<bool(const Product&)> passes;
};

// Each filter finds exactly the products (still on sale) that pass it: some, not all.
TEST(SampleSearch, EachFilterFindsExactlyTheProductsThatPassIt) {
    // Each category case compares a code with one level of the product's category, as its
    // predicate shows. The case for 100404 checks that a second-level code is matched even when
    // that category has no third level.
    const FilterCase cases[] = {
        {"top level", [](SearchQuery& q) { q.category = 1001; },
         [](const Product& p) { return p.category.top == 1001; }},
        {"second level", [](SearchQuery& q) { q.category = 100105; },
         [](const Product& p) { return p.category.second == 100105; }},
        {"third level", [](SearchQuery& q) { q.category = 10010502; },
         [](const Product& p) { return p.category.third == 10010502; }},
        {"category without a third level", [](SearchQuery& q) { q.category = 100404; },
         [](const Product& p) { return p.category.second == 100404; }},
        {"price range",
         [](SearchQuery& q) {
             q.priceMin = 10000;
             q.priceMax = 20000;
         },
         [](const Product& p) { return p.price >= 10000 && p.price <= 20000; }},
        {"sale", [](SearchQuery& q) { q.sale = true; },
         [](const Product& p) { return p.referencePrice > 0; }},
        {"ready to ship", [](SearchQuery& q) { q.readyToShip = true; },
         [](const Product& p) { return p.readyToShip; }},
        {"no-brand excluded", [](SearchQuery& q) { q.excludeNoBrand = true; },
         [](const Product& p) { return !p.brand.empty(); }},
        {"no duty", [](SearchQuery& q) { q.noDuty = true; },
         [](const Product& p) { return p.noDuty; }},
    };
    const sample::Market& market = test::ShippedMarket();
    // A search with an empty query gives every product still on sale. It is the upper bound below,
    // so each filter must drop at least one of them.
    const size_t all_available = sample::FindProducts(market, {}).size();
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<int> expected;
        for (size_t i = 0; i < market.products.size(); ++i) {
            // Only available products are counted, because none of these filters sets
            // includeUnavailable.
            if (market.products[i].available && c.passes(market.products[i])) {
                expected.insert(static_cast<int>(i));
            }
        }
        const std::vector<int> found = sample::FindProducts(market, With(c.query));
        // The results are compared as sets, so the order is ignored here; the sort tests check the
        // order.
        EXPECT_EQ(std::set<int>(found.begin(), found.end()), expected);
        EXPECT_GT(found.size(), 0u);
        // Together with the line above, this requires each filter to find some products but never
        // all of them, so a filter that does nothing fails.
        EXPECT_LT(found.size(), all_available);
    }
    // Products that can no longer be bought come in with the last condition.
    EXPECT_EQ(sample::FindProducts(market, Keyword("", true)).size(), market.products.size());
}

struct OrderCase {
    SortOrder order;
    // Descending orders negate their field, so a single ascending check covers both directions.
    // kNone's key is constant, so every neighbouring pair ties and the whole result must follow
    // the tie rule alone.
    std::function<long long(const Product&)> key;  // ascending along the result
};

TEST(SampleSearch, SortOrdersRankByTheirKeyThenById) {
    const OrderCase cases[] = {
        {SortOrder::kPopular, [](const Product& p) { return -static_cast<long long>(p.accesses); }},
        {SortOrder::kNewest, [](const Product& p) { return -p.listed.time_since_epoch().count(); }},
        {SortOrder::kCheapest, [](const Product& p) { return static_cast<long long>(p.price); }},
        {SortOrder::kDearest, [](const Product& p) { return -static_cast<long long>(p.price); }},
        {SortOrder::kDeadline,
         [](const Product& p) { return p.deadline.time_since_epoch().count(); }},
        {SortOrder::kNone, [](const Product&) { return 0LL; }},
    };
    const sample::Market& market = test::ShippedMarket();
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        SearchQuery query;
        query.order = c.order;
        const std::vector<int> found = sample::FindProducts(market, query);
        // More than 80 results give the pairwise check enough neighbours, ties included, to be
        // meaningful.
        ASSERT_GT(found.size(), 80u);
        for (size_t k = 1; k < found.size(); ++k) {
            const Product& a = market.products[static_cast<size_t>(found[k - 1])];
            const Product& b = market.products[static_cast<size_t>(found[k])];
            ASSERT_LE(c.key(a), c.key(b)) << a.id << " before " << b.id;
            // On equal keys the earlier result must have the smaller index in market.products.
            if (c.key(a) == c.key(b)) {
                ASSERT_LT(found[k - 1], found[k]) << "tie out of ID order";
            }
        }
    }
}

}  // namespace
}  // namespace zelvo

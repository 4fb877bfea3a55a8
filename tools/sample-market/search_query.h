// What a search-result address asks for, and the products that answer it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sample-market/market_catalogue.h"

namespace zelvo::sample {

enum class SortOrder { kNone, kPopular, kNewest, kCheapest, kDearest, kDeadline };

struct SearchQuery {
    std::int64_t category = 0;  // any level's code; 0 for all categories
    SortOrder order = SortOrder::kNone;
    std::string keyword;  // UTF-8, decoded; blanks separate words that must all occur
    std::optional<int> priceMin;
    std::optional<int> priceMax;
    bool sale = false;                // "&rp=1"
    bool readyToShip = false;         // "&tag_ids=418"
    bool excludeNoBrand = false;      // "&nb=1"
    bool noDuty = false;              // "&duty=1"
    bool includeUnavailable = false;  // "&re=1"
    int page = 1;                     // "&page=N", for the pager's own links
    bool operator==(const SearchQuery&) const = default;
};

// Reads a request target "/r/-" [C code] [O1..O5] "/" [keyword "/"] ["?" query],
// the keyword encoded with "%xx" and "+" for a space, the query's parameters
// each starting with "&". nullopt when the target is not of that form.
std::optional<SearchQuery> ParseSearchTarget(std::string_view target);

// The matching products (indices into market.products) in the query's order;
// ties stay in ID order.
std::vector<int> FindProducts(const Market& market, const SearchQuery& query);

}  // namespace zelvo::sample

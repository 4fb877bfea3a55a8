// What the program knows of the marketplace's addresses: every address it
// requests is composed here, below a base address that ends in "/".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelvo {

inline constexpr std::string_view kDefaultBaseAddress = "https://www.zelvo.com/";

// The base address with a trailing "/" added when it lacks one.
std::string NormaliseBaseAddress(std::string_view base);

// A search result page: base + "r/" + search path (the path as the search
// crawl builds it, from its category part on).
std::string SearchResultAddress(std::string_view base, std::string_view search_path);

// A product's page: base + "item/" + item ID + "/", each byte of the ID other
// than an ASCII letter, a digit, "-", "_" or "~" written as %XX (upper-case hex).
std::string ItemPageAddress(std::string_view base, std::string_view item_id);

// The first page of a seller's current items, and of the seller's sales record.
inline constexpr std::string_view kSellerItemsPage = "item_1.html";
inline constexpr std::string_view kSellerSalesPage = "sales_1.html";

// A seller's listing page: base + "buyer/" + seller ID + "/" + page.
std::string SellerPageAddress(std::string_view base, std::string_view seller,
                              std::string_view page);

// A seller's profile page, as a product line gives it: base + "buyer/" +
// seller ID + ".html".
std::string SellerProfileAddress(std::string_view base, std::string_view seller);

// The page whose panel lists every second-level category with its parent code.
inline constexpr std::string_view kSecondLevelPanelPath = "r/-C1001/";

// A category's page, relative to the base address: "r/-C" + code + "/".
std::string CategoryPagePath(std::int64_t code);

// base + a path such as kSecondLevelPanelPath or CategoryPagePath(code).
std::string MarketplaceAddress(std::string_view base, std::string_view path);

}  // namespace zelvo

// The sample marketplace's content: sellers, products and request listings,
// generated once at start over the shipped category tree. The same category
// rows always give the same marketplace, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/category_pages.h"
#include "sample-market/market_text.h"

namespace zelvo::sample {

// The marketplace's frozen today: remaining days and listing dates count from it.
Day Today();

struct SizeOption {
    std::string label;      // "M"
    std::string reference;  // "(着丈65cm ... 身幅50cm)", or empty
};

struct ProductCategory {
    std::int64_t top = 0;
    std::int64_t second = 0;
    std::int64_t third = 0;  // equals `second` for a category without a third level
    std::string topName;
    std::string secondName;
    std::string thirdName;  // empty for a category without a third level
};

// Texts are UTF-8 and plain (escaped only when a page is rendered).
struct Product {
    std::string id;
    std::string name;
    std::string brand;  // empty: no brand
    std::string brandKana;
    std::string brandNumber;  // empty: not shown
    ProductCategory category;
    std::string season;
    std::string theme;
    std::vector<std::string> colours;
    std::vector<SizeOption> sizes;
    std::vector<std::string> tags;
    int price = 0;
    int referencePrice = 0;  // above 0: on sale, reduced from this price
    bool shippingIncluded = false;
    bool noDuty = false;
    bool readyToShip = false;
    bool available = true;  // false: can no longer be bought
    Day listed;
    Day deadline;
    std::string purchasePlace;  // may hold a run of six spaces between country and city
    std::string dispatchPlace;
    std::vector<std::string> payments;
    size_t seller = 0;             // index into Market::sellers
    bool wishAsFavourite = false;  // the wish count's older caption
    int accesses = 0;
    int wishes = 0;
    int reviews = 0;
    int inquiries = 0;
    int pictures = 1;  // 1 to 20

    bool OnSale() const { return referencePrice > 0; }
};

// A listing made in answer to one buyer's request: it has no product page.
struct RequestListing {
    std::string id;
    std::string name;
    std::string dispatchPlace;
    Day deadline;
};

// How the first sales page links to the others.
enum class SalesPager {
    kNone,      // no links: the record is empty
    kNumbered,  // a link to every other page; a single page links to itself
    kLastLink,  // more than five pages: links to pages 2 to 5 and one to the last page
};

// One entry of a listing page: a product (by index) or a request listing.
struct ListingEntry {
    int product = -1;
    const RequestListing* request = nullptr;
};

struct Seller {
    std::string id;  // digits
    std::string name;
    std::string region;  // the flag's alternative text up to its first space
    std::string flag;
    Day joined;
    int followers = 0;
    std::string rating;
    int satisfied = 0;
    int neutral = 0;
    int dissatisfied = 0;
    int salesCount = 0;                            // entries of the sales record
    std::vector<RequestListing> openRequests;      // among the current items
    std::vector<RequestListing> answeredRequests;  // among the sales record
    // Filled by BuildMarket.
    SalesPager pager = SalesPager::kNone;
    int salesPages = 0;
    std::vector<ListingEntry> currentItems;  // newest first
    std::vector<ListingEntry> sales;         // the whole record, newest first
    int listed = 0;                          // products ever listed
};

// Listing entries point into the sellers, so a market is moved, never copied.
struct Market {
    Market() = default;
    Market(Market&&) = default;
    Market& operator=(Market&&) = default;
    Market(const Market&) = delete;
    Market& operator=(const Market&) = delete;

    CategoryCatalogue categories;
    std::vector<Seller> sellers;
    std::vector<Product> products;  // in ID order

    const Product* FindProduct(std::string_view id) const;
    const Seller* FindSeller(std::string_view id) const;

    std::unordered_map<std::string, size_t> productIndex;
};

inline constexpr int kProductCount = 1503;
inline constexpr int kListingEntriesPerPage = 30;

// The whole marketplace over `categories` (the shipped rows).
Market BuildMarket(CategoryCatalogue categories);

}  // namespace zelvo::sample

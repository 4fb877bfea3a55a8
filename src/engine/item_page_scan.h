// Inside the item page walk: the scan state and the rules that the line
// dispatch (item_page.cpp) calls. Not for other users.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/item_page.h"
#include "engine/item_texts.h"
#include "engine/product_record.h"
#include "text/page_lines.h"

namespace zelvo::item_page {

// Two lines after a "<td>" line, the marker of a size cell.
inline constexpr std::string_view kReferenceSizeMarker = "cse-set__reference-size\"";

// The state of one walk.
struct ScanState {
    ScanState(const PageLines& page, const StopRequest& stop)
        : page(page), stop(stop), texts(ItemSjisTexts()) {}

    const PageLines& page;
    const StopRequest& stop;
    const ItemTexts& texts;
    ProductRecord record;
    size_t j = 0;                    // the current line
    int imageSlot = 0;               // picture addresses taken from "item-main-list" lines
    ItemRuleLines* where = nullptr;  // where each rule first applied, when asked

    bool StopRequested() const { return stop.Requested(); }
    // Line j+k exists (k may be negative).
    bool Has(long long k) const { return page.Has(static_cast<long long>(j) + k); }
    // Raw line j+k; only for a line that exists.
    std::string_view Line(long long k) const {
        return page[static_cast<size_t>(static_cast<long long>(j) + k)];
    }
    std::string& Column(Col column) { return record.Column(column); }
};

// The bounded walk (CollectLines): for k = k0 .. K-1, stopping on a stop
// request and before line j+k reaches the page's last line, hands raw line
// j+k to `take`, which returns false at a stop text.
template <typename Take>
void CollectLines(const ScanState& s, size_t k0, size_t limit, Take&& take) {
    const size_t n = s.page.size();
    for (size_t k = k0; k < limit; ++k) {
        if (s.StopRequested()) return;
        if (s.j + k + 1 >= n) return;  // j+k must be less than n-1
        if (!take(s.page[s.j + k])) return;
    }
}

// Appends `value` to `field`, after `separator` when the field is not empty.
inline void AppendListed(std::string& field, std::string_view separator, std::string_view value) {
    if (!field.empty()) field.append(separator);
    field.append(value);
}

// CleanLineText of line j, or of line j+1 when that is empty and exists.
std::string TextWithFallback(const ScanState& s);
// The name normalisation of the product name and the brand.
std::string NormaliseName(std::string_view text, const ItemTexts& texts);

// The product's own columns, each rule with the line that selects it.
void RuleProductName(ScanState& s);     // "<h1": the product name
void RuleLabels(ScanState& s);          // "<dt" with "pt1"/"pt2": the labelled values
bool IsSizeCell(const ScanState& s);    // "<td>" with a reference size two lines on
void RuleSize(ScanState& s);            // "<td>": a size
void RuleTags(ScanState& s);            // "detail_main_ttl": the tags
void RulePrice(ScanState& s);           // "price_txt": the price and its note
void RuleColour(ScanState& s);          // item_color_name": a colour
void RuleReferencePrice(ScanState& s);  // fab-typo-midium": the reference price
void RulePriceNote(ScanState& s);       // product-status--itemreturn": a price note

// The seller's figures, the product's counts and the picture addresses.
void RuleSeller(ScanState& s);        // "buyer-section__name": the seller's name, ID and region
void RuleAccessCounts(ScanState& s);  // "Ico_a-count": the access and wish counts
void RuleImage(ScanState& s);         // "item-main-list": the next picture address
void RuleMainImage(ScanState& s);     // "og:image": the main picture address
void RuleSellerCounts(ScanState& s);  // "syohin_count": listings, registration date, followers
void RuleBuyerRating(ScanState& s);   // "result_txt": one of the buyers' ratings
void RuleReviews(ScanState& s);       // "syohintab_report": the review count
void RuleInquiries(ScanState& s);     // "syohintab_inq": the inquiry count
void RuleShopRating(ScanState& s);    // "BuyerEvalIcon": the seller's rating

// The steps after the walk: Col::kSellerPageAddress and Col::kListingDate.
void AfterWalk(ScanState& s, std::string_view base_address);

}  // namespace zelvo::item_page

// The item page extraction: one walk over the raw UTF-8 lines of a product's
// page fills its ProductRecord. Pure: no I/O, no clock.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/product_record.h"
#include "platform/stop_request.h"
#include "text/page_lines.h"

namespace zelvo {

// Walks `page` (lines 0 to n-1, or none), handing each line to the rule that its
// head and markers select, then sets Col::kItemId, Col::kItemPageAddress
// (`item_address`, the address the page came from) and carries out the steps
// after the walk (Col::kSellerPageAddress, Col::kListingDate). `stop` is
// polled between page lines, between the lines of a bounded walk and between
// the pieces of the listing date search; a stop ends the walk after the
// current line and what was gathered so far is still returned (the caller
// then writes no line).
ProductRecord ExtractItemRecord(const PageLines& page, std::string_view item_id,
                                std::string_view item_address, std::string_view base_address,
                                const StopRequest& stop);

// The rules of the walk, each chosen by a line's head and a marker in it.
enum class ItemRule {
    kProductName,     // "<h1"
    kLabels,          // "<dt" with "pt1" or "pt2"
    kSize,            // "<td>" followed by a reference size
    kTags,            // "<p " with "detail_main_ttl"
    kPrice,           // "<p " with "price_txt"
    kColour,          // "<sp" with item_color_name"
    kReferencePrice,  // "<sp" with fab-typo-midium"
    kPriceNote,       // "<sp" with product-status--itemreturn"
    kSeller,          // "<p " with "buyer-section__name"
    kAccessCounts,    // "<li" with "Ico_a-count"
    kImage,           // "<li" with "item-main-list"
    kMainImage,       // "<me" with "og:image"
    kSellerCounts,    // "<sp" with "syohin_count"
    kBuyerRating,     // "<sp" with "result_txt"
    kReviews,         // "<sp" with "syohintab_report"
    kInquiries,       // "<sp" with "syohintab_inq"
    kShopRating,      // "<sp" with "BuyerEvalIcon"
};
inline constexpr size_t kItemRuleCount = static_cast<size_t>(ItemRule::kShopRating) + 1;

// The line head and marker that select `rule`, as the walk tests them, for a
// maintainer to read (e.g. "<p price_txt").
std::string ItemRuleMarker(ItemRule rule);

// The line (counted from 0) at which each rule first applied; -1 for a rule
// that never did.
using ItemRuleLines = std::array<long long, kItemRuleCount>;

// The same walk, also telling in `where` at which line each rule first
// applied, so that a page check reads the markers exactly as a job does.
ProductRecord ExtractItemRecord(const PageLines& page, std::string_view item_id,
                                std::string_view item_address, std::string_view base_address,
                                const StopRequest& stop, ItemRuleLines& where);
// The same for the page of `item_id` below `base_address`.
ProductRecord ExtractItemRecord(const PageLines& page, std::string_view item_id,
                                std::string_view base_address, const StopRequest& stop);

// Col::kListingDate from Col::kFirstPicture: "20yy/mm/dd" from the first "/"-separated piece
// that, trimmed, is six bytes and reads as a decimal number above zero; empty
// when there is none, or when `stop` turns true before one is found.
std::string ListingDateFromAddress(std::string_view image_address, const StopRequest& stop);

}  // namespace zelvo

#include "engine/page_check.h"

#include <initializer_list>
#include <utility>

#include "engine/item_page.h"
#include "engine/search_crawl.h"
#include "engine/seller_crawl.h"
#include "text/cp932_text.h"
#include "text/page_lines.h"
#include "web/marketplace.h"

namespace zelvo {
namespace {

// A value of the line for the report. In the CSV the prices start with the
// byte 0x5C, which Japanese spreadsheets and fonts show as the yen sign; the
// report shows it the same way rather than as the backslash of a UTF-8 text.
std::string ShownValue(Col column, const std::string& cp932) {
    std::string shown = Cp932ToUtf8(cp932);
    const bool price = column == Col::kPrice || column == Col::kReferencePrice;
    if (price && !shown.empty() && shown.front() == '\\') shown.replace(0, 1, "\u00a5");
    return shown;
}

// "1 entry", "2 entries".
std::string Entries(int count) {
    return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// The first line from `first` on for which `is` holds, and how many do.
template <typename Predicate>
std::pair<std::optional<size_t>, int> FindLines(const PageLines& page, size_t first, Predicate is) {
    std::pair<std::optional<size_t>, int> found{std::nullopt, 0};
    for (size_t i = first; i < page.size(); ++i) {
        if (!is(page[i])) continue;
        if (!found.first) found.first = i;
        ++found.second;
    }
    return found;
}

struct ItemFamily {
    ItemRule rule;
    const char* name;
    bool required;
    std::initializer_list<Col> columns;  // the value shown: the first that is not empty
};

// Optional: what only some products have (sizes, colours, notes), or only
// some sellers (ratings).
const ItemFamily kItemFamilies[] = {
    {ItemRule::kProductName, "product name", true, {Col::kProductName}},
    {ItemRule::kLabels,
     "labelled values",
     true,
     {Col::kCategory, Col::kBrand, Col::kSeason, Col::kTheme, Col::kDispatchPlace}},
    {ItemRule::kSize, "sizes", false, {Col::kSize}},
    {ItemRule::kTags, "tags", false, {Col::kTags}},
    {ItemRule::kPrice, "price", true, {Col::kPrice}},
    {ItemRule::kColour, "colours", false, {Col::kColour}},
    {ItemRule::kReferencePrice, "reference price", false, {Col::kReferencePrice}},
    {ItemRule::kPriceNote, "price note", false, {Col::kPriceNote}},
    {ItemRule::kSeller, "seller", true, {Col::kSeller, Col::kSellerId}},
    {ItemRule::kAccessCounts, "access counts", true, {Col::kAccessCount}},
    {ItemRule::kImage, "picture list", true, {Col::kFirstPicture}},
    {ItemRule::kMainImage, "main picture", true, {Col::kFirstPicture}},
    {ItemRule::kSellerCounts,
     "seller's counts",
     true,
     {Col::kSellerListings, Col::kSellerSince, Col::kSellerFollowers}},
    {ItemRule::kBuyerRating,
     "buyers' ratings",
     false,
     {Col::kSatisfied, Col::kNeutral, Col::kDissatisfied}},
    {ItemRule::kReviews, "reviews", true, {Col::kReviewCount}},
    {ItemRule::kInquiries, "inquiries", true, {Col::kInquiryCount}},
    {ItemRule::kShopRating, "shop rating", false, {Col::kShopRating}},
};

const StopRequest& NoStop() {
    static const StopRequest stop;
    return stop;
}

using CountReader = std::optional<int> (*)(std::string_view raw_line);
using EntryTest = bool (*)(std::string_view raw_line);

// A listing's two families: its count, and its entries from `first_line` on
// (asked for unless the count says there are none), the first entry's ID
// read from the line `id_offset` after it by `read_id`.
template <typename ReadId>
std::vector<FamilyCheck> ListingFamilies(const PageLines& page, std::string count_name,
                                         std::optional<size_t> count_line, CountReader read_count,
                                         std::string entries_name, size_t first_line,
                                         EntryTest is_entry, size_t id_offset, ReadId read_id) {
    FamilyCheck count{std::move(count_name), true, count_line, {}};
    if (count.line) {
        if (const std::optional<int> value = read_count(page[*count.line])) {
            count.value = std::to_string(*value);
        }
    }
    // A search that finds nothing, a shop without listings: no entry is asked for.
    const bool none = count.value == "0";
    const auto [first, found] = FindLines(page, first_line, is_entry);
    FamilyCheck entries{std::move(entries_name), !none, first, {}};
    if (first) {
        entries.value = Entries(found);
        if (page.Has(*first + id_offset)) {
            if (const std::optional<std::string> id = read_id(page[*first + id_offset])) {
                entries.value += ", first " + Cp932ToUtf8(*id);
            }
        }
    }
    return {count, entries};
}

}  // namespace

std::string Labelled(std::string_view name, std::string_view marker, std::string_view more) {
    return std::string(name) + " (" + std::string(marker) + std::string(more) + ")";
}

std::vector<FamilyCheck> CheckResultPage(const PageLines& page) {
    return ListingFamilies(page, Labelled("match count", "<p ", kResultCountMarker),
                           FindResultCountLine(page), ReadResultCountLine,
                           Labelled("product entries", kResultProductHead), kResultFirstLine,
                           IsResultProductLine, 0, ReadResultItemId);
}

std::optional<std::string> FirstResultItemId(const PageLines& page) {
    for (size_t i = kResultFirstLine; i < page.size(); ++i) {
        if (!IsResultProductLine(page[i])) continue;
        if (std::optional<std::string> id = ReadResultItemId(page[i])) return id;
    }
    return std::nullopt;
}

std::vector<FamilyCheck> CheckItemPage(const PageLines& page, std::string_view item_id,
                                       std::string_view base_address) {
    ItemRuleLines where;
    const ProductRecord record = ExtractItemRecord(
        page, item_id, ItemPageAddress(base_address, item_id), base_address, NoStop(), where);
    std::vector<FamilyCheck> checks;
    for (const ItemFamily& family : kItemFamilies) {
        FamilyCheck check{
            Labelled(family.name, ItemRuleMarker(family.rule)), family.required, std::nullopt, {}};
        const long long line = where[static_cast<size_t>(family.rule)];
        if (line >= 0) {
            check.line = static_cast<size_t>(line);
            for (Col column : family.columns) {
                if (!record.Column(column).empty()) {
                    check.value = ShownValue(column, record.Column(column));
                    break;
                }
            }
        }
        checks.push_back(std::move(check));
    }
    return checks;
}

std::optional<std::string> ItemPageSellerId(const PageLines& page, std::string_view item_id,
                                            std::string_view base_address) {
    const ProductRecord record = ExtractItemRecord(page, item_id, base_address, NoStop());
    const std::string& seller = record.Column(Col::kSellerId);
    if (seller.empty()) return std::nullopt;
    return seller;
}

std::vector<FamilyCheck> CheckSellerPage(const PageLines& page) {
    return ListingFamilies(
        page, Labelled("item count", "<a ", kSellerCountMarker), FindSellerCountLine(page),
        ReadSellerCountLine, Labelled("entries", "<p ", kSellerEntryMarker), kSellerFirstLine,
        IsSellerEntryLine, 1,
        [](std::string_view name_line) { return ReadEntryItemId(ConvertedLine(name_line)); });
}

}  // namespace zelvo

// The walk and its line dispatch: the head of a line (its first three bytes,
// trimmed) picks the markers it is tested for, in a fixed order.
#include "engine/item_page.h"

#include <algorithm>
#include <functional>

#include "engine/item_page_scan.h"
#include "text/cp932_search.h"
#include "text/page_lines.h"
#include "web/marketplace.h"

namespace zelvo {
namespace item_page {
namespace {

// A marker with its Boyer-Moore-Horspool table. Same result as LineHasMarker
// (a plain, case-sensitive byte search of the raw line), but it skips ahead
// instead of stopping at every occurrence of the marker's first byte, which
// markup is full of; a third faster on a whole page.
class Marker {
public:
    explicit Marker(std::string_view text) : text_(text), searcher_(text.begin(), text.end()) {}
    bool In(std::string_view line) const {
        return std::search(line.begin(), line.end(), searcher_) != line.end();
    }
    std::string_view Text() const { return text_; }

private:
    std::string_view text_;  // a literal
    std::boyer_moore_horspool_searcher<std::string_view::const_iterator> searcher_;
};

// The markers, in dispatch order. Those followed by a double quote include it.
const Marker kPt1{"\"pt1\""};
const Marker kPt2{"\"pt2\""};
const Marker kDetailTitle{"detail_main_ttl"};
const Marker kPrice{"price_txt"};
const Marker kSellerName{"buyer-section__name"};
const Marker kAccessCount{"Ico_a-count"};
const Marker kImageList{"item-main-list"};
const Marker kMainImage{"og:image"};
const Marker kSellerCount{"syohin_count"};
const Marker kColourName{"item_color_name\""};
const Marker kReferencePrice{"fab-typo-midium\""};
const Marker kPriceNote{"product-status--itemreturn\""};
const Marker kRating{"result_txt"};
const Marker kReviews{"syohintab_report"};
const Marker kInquiries{"syohintab_inq"};
const Marker kShopRating{"BuyerEvalIcon"};

// Applies `rule` to line j, noting the line when the walk is asked where each
// rule applied.
void Apply(ScanState& s, ItemRule which, void (*rule)(ScanState&)) {
    if (s.where != nullptr) {
        long long& first = (*s.where)[static_cast<size_t>(which)];
        if (first < 0) first = static_cast<long long>(s.j);
    }
    rule(s);
}

// The "<p " lines.
void DispatchParagraph(ScanState& s, std::string_view raw) {
    if (kDetailTitle.In(raw)) {
        Apply(s, ItemRule::kTags, RuleTags);
    } else if (kPrice.In(raw)) {
        Apply(s, ItemRule::kPrice, RulePrice);
    } else if (kSellerName.In(raw)) {
        Apply(s, ItemRule::kSeller, RuleSeller);
    }
}

// The "<li" lines.
void DispatchListItem(ScanState& s, std::string_view raw) {
    if (kAccessCount.In(raw)) {
        Apply(s, ItemRule::kAccessCounts, RuleAccessCounts);
    } else if (kImageList.In(raw)) {
        Apply(s, ItemRule::kImage, RuleImage);
    }
}

// The "<sp" lines.
void DispatchSpan(ScanState& s, std::string_view raw) {
    if (kSellerCount.In(raw)) {
        Apply(s, ItemRule::kSellerCounts, RuleSellerCounts);
    } else if (kColourName.In(raw)) {
        Apply(s, ItemRule::kColour, RuleColour);
    } else if (kReferencePrice.In(raw)) {
        Apply(s, ItemRule::kReferencePrice, RuleReferencePrice);
    } else if (kPriceNote.In(raw)) {
        Apply(s, ItemRule::kPriceNote, RulePriceNote);
    } else if (kRating.In(raw)) {
        Apply(s, ItemRule::kBuyerRating, RuleBuyerRating);
    } else if (kReviews.In(raw)) {
        Apply(s, ItemRule::kReviews, RuleReviews);
    } else if (kInquiries.In(raw)) {
        Apply(s, ItemRule::kInquiries, RuleInquiries);
    } else if (kShopRating.In(raw)) {
        Apply(s, ItemRule::kShopRating, RuleShopRating);
    }
}

// Applies to line j the rule of its head and first marker found. Returns false
// at the comment heading, which ends the walk.
bool DispatchLine(ScanState& s) {
    const std::string_view raw = s.Line(0);
    const std::string_view line = TrimView(raw);
    // Every head starts with "<" and is three bytes long; most lines fail here.
    if (line.size() < 3 || line[0] != '<') return true;
    const std::string_view head = line.substr(0, 3);
    if (head == "<h1") {
        Apply(s, ItemRule::kProductName, RuleProductName);
    } else if (head == "<dt") {
        if (kPt1.In(raw) || kPt2.In(raw)) Apply(s, ItemRule::kLabels, RuleLabels);
    } else if (line == "<td>") {
        if (IsSizeCell(s)) Apply(s, ItemRule::kSize, RuleSize);
    } else if (head == "<p ") {
        DispatchParagraph(s, raw);
    } else if (head == "<li") {
        DispatchListItem(s, raw);
    } else if (head == "<me") {
        if (kMainImage.In(raw)) Apply(s, ItemRule::kMainImage, RuleMainImage);
    } else if (head == "<sp") {
        DispatchSpan(s, raw);
    } else if (head == "<h3") {
        if (ContainsText(ConvertedLine(raw), s.texts.commentHeading)) return false;
    }
    return true;
}

}  // namespace
}  // namespace item_page

namespace {

ProductRecord Walk(const PageLines& page, std::string_view item_id, std::string_view item_address,
                   std::string_view base_address, const StopRequest& stop, ItemRuleLines* where) {
    item_page::ScanState s(page, stop);
    s.where = where;
    for (s.j = 0; s.j < page.size(); ++s.j) {
        if (!item_page::DispatchLine(s)) break;
        if (s.StopRequested()) break;
    }
    s.Column(Col::kItemId) = std::string(item_id);
    s.Column(Col::kItemPageAddress) = std::string(item_address);
    item_page::AfterWalk(s, base_address);
    return std::move(s.record);
}

}  // namespace

ProductRecord ExtractItemRecord(const PageLines& page, std::string_view item_id,
                                std::string_view item_address, std::string_view base_address,
                                const StopRequest& stop) {
    return Walk(page, item_id, item_address, base_address, stop, nullptr);
}

ProductRecord ExtractItemRecord(const PageLines& page, std::string_view item_id,
                                std::string_view item_address, std::string_view base_address,
                                const StopRequest& stop, ItemRuleLines& where) {
    where.fill(-1);
    return Walk(page, item_id, item_address, base_address, stop, &where);
}

std::string ItemRuleMarker(ItemRule rule) {
    using namespace item_page;
    const auto head = [](std::string_view head, const Marker& marker) {
        return std::string(head) + " " + std::string(marker.Text());
    };
    switch (rule) {
        case ItemRule::kProductName:
            return "<h1";
        case ItemRule::kLabels:
            return head("<dt", kPt1) + "/" + std::string(kPt2.Text());
        case ItemRule::kSize:
            return "<td> " + std::string(kReferenceSizeMarker);
        case ItemRule::kTags:
            return head("<p", kDetailTitle);
        case ItemRule::kPrice:
            return head("<p", kPrice);
        case ItemRule::kColour:
            return head("<sp", kColourName);
        case ItemRule::kReferencePrice:
            return head("<sp", kReferencePrice);
        case ItemRule::kPriceNote:
            return head("<sp", kPriceNote);
        case ItemRule::kSeller:
            return head("<p", kSellerName);
        case ItemRule::kAccessCounts:
            return head("<li", kAccessCount);
        case ItemRule::kImage:
            return head("<li", kImageList);
        case ItemRule::kMainImage:
            return head("<me", kMainImage);
        case ItemRule::kSellerCounts:
            return head("<sp", kSellerCount);
        case ItemRule::kBuyerRating:
            return head("<sp", kRating);
        case ItemRule::kReviews:
            return head("<sp", kReviews);
        case ItemRule::kInquiries:
            return head("<sp", kInquiries);
        case ItemRule::kShopRating:
            return head("<sp", kShopRating);
    }
    return {};
}

ProductRecord ExtractItemRecord(const PageLines& page, std::string_view item_id,
                                std::string_view base_address, const StopRequest& stop) {
    return ExtractItemRecord(page, item_id, ItemPageAddress(base_address, item_id), base_address,
                             stop);
}

}  // namespace zelvo

// The walk and its line dispatch: the head of a line (its first three bytes,
// trimmed) picks the markers it is tested for, in a fixed order.
#include "engine/item_page.h"

#include <algorithm>
#include <functional>

#include "engine/item_page_scan.h"
#include "web/marketplace.h"
#include "web/text.h"

namespace zelvo {
namespace item_page {
namespace {

// A marker with its Boyer-Moore-Horspool table. Same result as LineHasMarker
// (a plain, case-sensitive byte search of the raw line), but it skips ahead
// instead of stopping at every occurrence of the marker's first byte, which
// markup is full of; a third faster on a whole page.
class Marker {
public:
    explicit Marker(std::string_view text) : searcher_(text.begin(), text.end()) {}
    bool In(std::string_view line) const {
        return std::search(line.begin(), line.end(), searcher_) != line.end();
    }

private:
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

// The "<p " lines.
void DispatchParagraph(ScanState& s, std::string_view raw) {
    if (kDetailTitle.In(raw)) {
        RuleTags(s);
    } else if (kPrice.In(raw)) {
        RulePrice(s);
    } else if (kSellerName.In(raw)) {
        RuleSeller(s);
    }
}

// The "<li" lines.
void DispatchListItem(ScanState& s, std::string_view raw) {
    if (kAccessCount.In(raw)) {
        RuleAccessCounts(s);
    } else if (kImageList.In(raw)) {
        RuleImage(s);
    }
}

// The "<sp" lines.
void DispatchSpan(ScanState& s, std::string_view raw) {
    if (kSellerCount.In(raw)) {
        RuleSellerCounts(s);
    } else if (kColourName.In(raw)) {
        RuleColour(s);
    } else if (kReferencePrice.In(raw)) {
        RuleReferencePrice(s);
    } else if (kPriceNote.In(raw)) {
        RulePriceNote(s);
    } else if (kRating.In(raw)) {
        RuleBuyerRating(s);
    } else if (kReviews.In(raw)) {
        RuleReviews(s);
    } else if (kInquiries.In(raw)) {
        RuleInquiries(s);
    } else if (kShopRating.In(raw)) {
        RuleShopRating(s);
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
        RuleProductName(s);
    } else if (head == "<dt") {
        if (kPt1.In(raw) || kPt2.In(raw)) RuleLabels(s);
    } else if (line == "<td>") {
        RuleSize(s);
    } else if (head == "<p ") {
        DispatchParagraph(s, raw);
    } else if (head == "<li") {
        DispatchListItem(s, raw);
    } else if (head == "<me") {
        if (kMainImage.In(raw)) RuleMainImage(s);
    } else if (head == "<sp") {
        DispatchSpan(s, raw);
    } else if (head == "<h3") {
        if (ContainsText(ConvertedLine(raw), s.texts.commentHeading)) return false;
    }
    return true;
}

}  // namespace
}  // namespace item_page

ProductRecord ExtractItemRecord(const PageLines& page, std::string_view item_id,
                                std::string_view item_address, std::string_view base_address,
                                const StopRequest& stop) {
    item_page::ScanState s(page, stop);
    for (s.j = 0; s.j < page.size(); ++s.j) {
        if (!item_page::DispatchLine(s)) break;
        if (s.StopRequested()) break;
    }
    s.Column(Col::kItemId) = std::string(item_id);
    s.Column(Col::kItemPageAddress) = std::string(item_address);
    item_page::AfterWalk(s, base_address);
    return std::move(s.record);
}

ProductRecord ExtractItemRecord(const PageLines& page, std::string_view item_id,
                                std::string_view base_address, const StopRequest& stop) {
    return ExtractItemRecord(page, item_id, ItemPageAddress(base_address, item_id), base_address,
                             stop);
}

}  // namespace zelvo

// The seller's figures, the product's counts, the picture addresses, and the
// steps after the walk: the seller page address and the listing date.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/item_page_scan.h"
#include "text/cp932_search.h"
#include "text/page_lines.h"
#include "web/marketplace.h"

namespace zelvo::item_page {
namespace {

// Keeps the bytes from the first `from` on, then the bytes before the first
// `until` in that. False (text unchanged or cut once) when a search fails.
bool CutBetween(std::string& text, std::string_view from, std::string_view until) {
    const size_t p = FindText(text, from);
    if (p == std::string::npos) return false;
    text.erase(0, p);
    const size_t q = FindText(text, until);
    if (q == std::string::npos) return false;
    text.resize(q);
    return true;
}

// Removes each word in the given order, ignoring case, then trims what is left. CleanWithout and
// the seller rules pass labels and separators such as "," here.
std::string RemoveWords(std::string text, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) text = RemoveAllNoCase(text, word);
    return Trim(text);
}

// CleanLineText of line j+k without `words`, trimmed; false when the line is missing.
bool CleanWithout(const ScanState& s, long long k, std::initializer_list<std::string_view> words,
                  std::string& out) {
    if (!s.Has(k)) return false;
    out = RemoveWords(CleanLineText(s.Line(k)), words);
    return true;
}

}  // namespace

// Needs lines j+1 and j+2. The seller ID is cut from line j+1 between the first "buyer" and the
// next ".", then cleaned: a link ending "/buyer/12345.html" gives "buyer/12345" and then "12345".
// When a cut fails, the column keeps its value.
void RuleSeller(ScanState& s) {
    if (!s.Has(2)) return;
    std::string id = ConvertedLine(s.Line(1));
    if (CutBetween(id, "buyer", ".")) s.Column(Col::kSellerId) = RemoveWords(id, {"buyer", "/"});

    // &#x27; is decoded before &amp;, so a literal "&amp;#x27;" ends as "&#x27;" and is not
    // decoded twice into "'".
    std::string name = ReplaceAllNoCase(CleanLineText(s.Line(2)), "&#x27;", "'");
    s.Column(Col::kSeller) = Trim(ReplaceAllNoCase(name, "&amp;", "&"));

    // Cut from "alt=" to the next blank, then "alt=" and the quotes are dropped: alt="X" followed
    // by a blank gives X.
    std::string region = ConvertedLine(s.Line(2));
    if (CutBetween(region, "alt=", " "))
        s.Column(Col::kSellerRegion) = RemoveWords(region, {"alt=", "\""});
}

void RuleAccessCounts(ScanState& s) {
    const ItemTexts& t = s.texts;
    std::string value;
    // Line j holds the access count and line j+1 the wish count, with either label removed. A
    // missing line leaves its column as it was.
    CleanWithout(s, 0, {t.access, ","}, s.Column(Col::kAccessCount));
    if (CleanWithout(s, 1, {t.wish, t.favourite, ","}, value))
        s.Column(Col::kWishCount) = std::move(value);
}

void RuleImage(ScanState& s) {
    // Fills the picture columns 1 to kPictureCount in page order. The slot advances only when a
    // line yields an address, and once all slots are filled, later lines are ignored.
    if (s.imageSlot >= kPictureCount) return;
    std::string address = ConvertedLine(s.Line(0));
    if (!CutBetween(address, "https://", "\"")) return;
    s.Column(PictureColumn(s.imageSlot + 1)) = Trim(address);
    ++s.imageSlot;
}

void RuleMainImage(ScanState& s) {
    // Unlike RuleImage, a failed search keeps the text as it stands.
    std::string address = ConvertedLine(s.Line(0));
    const size_t p = FindText(address, "/");
    if (p != std::string::npos) address.erase(0, p);
    const size_t q = FindText(address, "\"");
    if (q != std::string::npos) address.resize(q);
    // Everything from the first "/" up to a quote gets "https:" in front, so a link written as
    // "//host/path" becomes a full https address.
    s.Column(Col::kFirstPicture) = "https:" + Trim(address);
}

void RuleSellerCounts(ScanState& s) {
    const ItemTexts& t = s.texts;
    std::string value;
    CleanWithout(s, 0, {t.listed}, s.Column(Col::kSellerListings));
    if (CleanWithout(s, 1, {t.registered}, value)) s.Column(Col::kSellerSince) = std::move(value);
    // The follower count comes from the line before, and is read only when j is at least 2.
    if (s.j >= 2 && CleanWithout(s, -1, {t.followers, ","}, value))
        s.Column(Col::kSellerFollowers) = std::move(value);
}

void RuleBuyerRating(ScanState& s) {
    if (s.j < 2 || !s.Has(2)) return;
    const std::string label = CleanLineText(s.Line(-1));
    Col column;
    // After cleaning, the label on line j-1 must equal one of the three texts exactly. Its figure
    // is read from line j+2 with commas removed; any other label leaves all three columns alone.
    if (label == s.texts.satisfied) {
        column = Col::kSatisfied;
    } else if (label == s.texts.neutral) {
        column = Col::kNeutral;
    } else if (label == s.texts.dissatisfied) {
        column = Col::kDissatisfied;
    } else {
        return;
    }
    CleanWithout(s, 2, {","}, s.Column(column));
}

void RuleReviews(ScanState& s) {
    std::string value;
    // The count sits two lines after the matching line, with the label removed.
    if (CleanWithout(s, 2, {s.texts.reviews}, value))
        s.Column(Col::kReviewCount) = std::move(value);
}

void RuleInquiries(ScanState& s) {
    std::string value;
    if (CleanWithout(s, 2, {s.texts.inquiries}, value))
        s.Column(Col::kInquiryCount) = std::move(value);
}

void RuleShopRating(ScanState& s) {
    if (s.Has(1)) s.Column(Col::kShopRating) = CleanLineText(s.Line(1));
}

void AfterWalk(ScanState& s, std::string_view base_address) {
    // Runs after the rules, because both results are derived from columns the rules fill. An empty
    // seller ID or first picture leaves its derived column as it was.
    const std::string& seller = s.Column(Col::kSellerId);
    if (!seller.empty()) {
        s.Column(Col::kSellerPageAddress) = SellerProfileAddress(base_address, seller);
    }
    if (!s.Column(Col::kFirstPicture).empty()) {
        s.Column(Col::kListingDate) = ListingDateFromAddress(s.Column(Col::kFirstPicture), s.stop);
    }
}

}  // namespace zelvo::item_page

namespace zelvo {

std::string ListingDateFromAddress(std::string_view image_address, const StopRequest& stop) {
    std::vector<std::string> pieces;
    SplitText(image_address, "/", pieces);
    for (const std::string& piece : pieces) {
        const std::string_view d = TrimView(piece);
        // The first piece of six characters whose number is above 0 is read as two-digit year,
        // month and day: "123456" gives "2012/34/56".
        if (d.size() == 6 && ToIntOr(d, 0) > 0) {
            std::string date = "20";
            date.append(d.substr(0, 2)).append("/").append(d.substr(2, 2)).append("/");
            date.append(d.substr(4, 2));
            return date;
        }
        // The stop request is checked after each piece that does not match. Stopping, or finding
        // no match, gives an empty string.
        if (stop.Requested()) break;
    }
    return {};
}

}  // namespace zelvo

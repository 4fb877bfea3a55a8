#include "app/page_check.h"

#include <chrono>
#include <initializer_list>
#include <iomanip>
#include <ostream>
#include <thread>

#include "app/terminal_texts.h"
#include "catalogue/category_page_reader.h"
#include "engine/item_page.h"
#include "engine/search_crawl.h"
#include "engine/seller_crawl.h"
#include "launch/launch_checks.h"
#include "web/exit_codes.h"
#include "web/marketplace.h"
#include "web/page_fetcher.h"
#include "web/page_file.h"
#include "web/text.h"

namespace zelvo {
namespace {

// At most `limit` characters of a UTF-8 text, "..." after a cut.
std::string Shortened(std::string text, size_t limit = 48) {
    size_t characters = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (characters++ == limit) {
            text.resize(at);
            return text + "...";
        }
    }
    return text;
}

// A value of the line for the report. In the CSV the prices start with the
// byte 0x5C, which Japanese spreadsheets and fonts show as the yen sign; the
// report shows it the same way rather than as the backslash of a UTF-8 text.
std::string ShownValue(Col column, const std::string& cp932) {
    std::string shown = Cp932ToUtf8(cp932);
    const bool price = column == Col::kPrice || column == Col::kReferencePrice;
    if (price && !shown.empty() && shown.front() == '\\') shown.replace(0, 1, "\u00a5");
    return shown;
}

// A family's name with the marker its reader looks for, e.g. "price (<p price_txt)".
std::string Labelled(std::string_view name, std::string_view marker, std::string_view more = {}) {
    return std::string(name) + " (" + std::string(marker) + std::string(more) + ")";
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

}  // namespace

namespace {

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

std::vector<FamilyCheck> CheckCategoryPanel(const PageLines& page) {
    FamilyCheck panel{
        "second-level panel (<ul n_search_CatContBox_inbox)", true, FindSecondLevelPanel(page), {}};
    const std::vector<Category2Row> rows = ReadSecondLevelPanel(page);
    if (panel.line && !rows.empty()) {
        panel.value = std::to_string(rows.size()) + " categories, first " + rows.front().ct2_name;
    }
    return {panel};
}

namespace {

// The report's columns: the family, then its line.
constexpr int kFamilyWidth = 52;
constexpr int kLineWidth = 10;

class Checker {
public:
    Checker(PageFetcher& fetcher, std::string page_file, int interval_ms, std::ostream& out)
        : fetcher_(fetcher), page_file_(std::move(page_file)), interval_(interval_ms), out_(out) {}

    // Fetches `address`; prints the page's heading. False when it got no
    // answer (the check cannot go on without it).
    bool Fetch(std::string_view what, const std::string& address, PageLines& page) {
        out_ << what << ": " << address << "\n";
        // The same pause between pages as a job's.
        if (fetched_any_) std::this_thread::sleep_for(interval_);
        fetched_any_ = true;
        const FetchResult result = fetcher_.FetchPageToFile(address, page_file_);
        page.Clear();
        if (!result.answered()) {
            out_ << "  no answer (" << result.error << ")\n";
            unreachable_ = true;
            return false;
        }
        LoadPageLines(page_file_, page);
        if (!result.ok_status()) out_ << "  answered " << result.status << "\n";
        return true;
    }

    void Report(std::string_view what, const std::vector<FamilyCheck>& checks) {
        for (const FamilyCheck& check : checks) {
            const char* status = check.Passed() ? (check.line ? "found  " : "absent ")
                                                : (check.line ? "EMPTY  " : "MISSING");
            std::string where = check.line ? "line " + std::to_string(*check.line + 1) : "";
            if (!check.required && !check.line) where = "(not on every page)";
            out_ << "  " << status << "  " << std::left << std::setw(kFamilyWidth) << check.family
                 << " " << std::setw(kLineWidth) << where;
            if (!check.value.empty()) out_ << " " << Shortened(check.value);
            out_ << "\n";
            if (!check.Passed()) failed_.push_back(std::string(what) + ": " + check.family);
        }
    }

    void Skip(std::string_view what, std::string_view why) {
        out_ << what << ": not checked (" << why << ")\n";
        failed_.push_back(std::string(what) + ": not checked");
    }

    int Verdict() const {
        if (failed_.empty() && !unreachable_) {
            out_ << Say(Msg::kCheckPassed) << "\n";
            return kExitOk;
        }
        if (unreachable_) return kExitUnreachable;
        out_ << Say(Msg::kCheckFailed) << "\n";
        for (const std::string& family : failed_) out_ << "  " << family << "\n";
        return kExitPagesChanged;
    }

private:
    PageFetcher& fetcher_;
    std::string page_file_;
    std::chrono::milliseconds interval_;
    bool fetched_any_ = false;
    std::ostream& out_;
    std::vector<std::string> failed_;
    bool unreachable_ = false;
};

}  // namespace

int RunPageCheck(const PageCheckSetup& setup, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<PageFile> page_file = PageFile::Create(setup.page_folder, error);
    if (!page_file) {
        err << error << "\n";
        return kExitWriteFailed;
    }
    FetcherOptions options;
    options.ca_file = setup.ca_file;
    options.page_interval = std::chrono::milliseconds(setup.request_interval_ms);
    PageFetcher fetcher(options);
    Checker checker(fetcher, page_file->path(), setup.request_interval_ms, out);
    const std::string base = NormaliseBaseAddress(setup.base_address);

    // The search of the job with nothing but its keyword: all categories,
    // popular first, the keyword as typed (as a UTF-8 job asks for it).
    RetrievalJob search;
    search.Encoding = CsvEncoding::kUtf8;
    search.Word = Utf8ToCp932(setup.word);
    search.WordUtf8 = setup.word;
    PageLines page;
    const std::string result_address = SearchResultAddress(base, "-" + SearchPathTail(search));
    if (!checker.Fetch("search result page", result_address, page)) return checker.Verdict();
    checker.Report("search result page", CheckResultPage(page));

    std::optional<std::string> seller;
    if (setup.seller) {
        const SellerCheck check = NormaliseSeller(Utf8ToCp932(*setup.seller));
        if (check.error != LaunchError::kNone) {
            err << LaunchMessage(check.error) << "\n";
            return kExitInvalidInput;
        }
        seller = check.seller;
    }
    if (const std::optional<std::string> item_id = FirstResultItemId(page)) {
        if (!checker.Fetch("item page", ItemPageAddress(base, *item_id), page)) {
            return checker.Verdict();
        }
        checker.Report("item page", CheckItemPage(page, *item_id, base));
        if (!seller) seller = ItemPageSellerId(page, *item_id, base);
    } else {
        checker.Skip("item page", "the result page gave no product");
    }

    if (seller) {
        if (!checker.Fetch("seller page", SellerPageAddress(base, *seller, kSellerItemsPage),
                           page)) {
            return checker.Verdict();
        }
        checker.Report("seller page", CheckSellerPage(page));
    } else {
        checker.Skip("seller page",
                     "no seller ID: the item page gave none; name one with --seller");
    }

    if (!checker.Fetch("category panel", MarketplaceAddress(base, kSecondLevelPanelPath), page)) {
        return checker.Verdict();
    }
    checker.Report("category panel", CheckCategoryPanel(page));
    return checker.Verdict();
}

}  // namespace zelvo

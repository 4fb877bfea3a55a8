/*
 * Builds search-result addresses from a job and crawls one result page per search. An address is a
 * category part, a sort token, the percent-encoded keyword, and then price and condition
 * parameters. CrawlSearchResults fetches the page and shows its count and product lines to the
 * page watch when the page answered. It then reads the match count and hands each product's item
 * ID to the handler. It keeps going until 80 products are handled, the count is reached or a stop
 * is requested.
 */
#include "engine/search_crawl.h"

#include "engine/texts.h"
#include "text/cp932_search.h"
#include "text/cp932_text.h"
#include "text/page_lines.h"
#include "web/marketplace.h"

namespace zelvo {
namespace {

bool KeepsInKeyword(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!':
        case '$':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '-':
        case '.':
        case '@':
        case '_':
            return true;
        default:
            return false;
    }
}

bool Stopped(const StopRequest* stop) {
    return stop != nullptr && stop->Requested();
}

}  // namespace

std::string EncodeKeyword(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Three bytes per input byte is the worst case, when every byte becomes "%xx".
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (KeepsInKeyword(c)) {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            // Each byte is split into its two hex digits, so "a b&" becomes "a+b%26".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string_view OrderToken(int order) {
    static constexpr std::string_view kTokens[] = {"O1", "O2", "O3", "O4", "O5"};
    // A negative order, or one of 5 or more, gives no token, so the path then begins with "/".
    return (order >= 0 && order < 5) ? kTokens[order] : std::string_view();
}

std::string SearchPathTail(const RetrievalJob& job) {
    std::string path(OrderToken(job.Order));
    path += "/";
    // A UTF-8 job asks for the keyword as typed: a character that CP932 lacks
    // goes out as its own UTF-8 bytes, not as the "?" that Word holds.
    const std::string_view word = TrimView(job.Word);
    const std::string_view typed = TrimView(job.WordUtf8);
    // Word is used when the job is not UTF-8 or the typed keyword is blank. A blank Word leaves
    // out the keyword segment, so the path goes straight from the token's "/" to "?".
    if (job.Encoding == CsvEncoding::kUtf8 && !typed.empty()) {
        path += EncodeKeyword(typed) + "/";
    } else if (!word.empty()) {
        path += EncodeKeyword(Cp932ToUtf8(word)) + "/";
    }
    // Each parameter starts with "&", so the query always begins "?&", even when nothing follows.
    path += "?";
    const std::string_view low = TrimView(job.PriceMin);
    const std::string_view high = TrimView(job.PriceMax);
    // With "1000" and "5000" this gives "&pc=1000-5000". With only "1000" it gives "&pc=1000".
    // With only "5000" it gives "&pc=0-5000", with 0 as the lower end.
    if (!low.empty() && !high.empty()) {
        path.append("&pc=").append(low).append("-").append(high);
    } else if (!low.empty()) {
        path.append("&pc=").append(low);
    } else if (!high.empty()) {
        path.append("&pc=0-").append(high);
    }
    if (job.Condition1) path += "&rp=1";
    if (job.Condition2) path += "&tag_ids=418";
    if (job.Condition3) path += "&nb=1";
    if (job.Condition4) path += "&duty=1";
    if (job.Condition5) path += "&re=1";
    return path;
}

std::string BuildSearchAddress(JobContext& context, int category_index) {
    const RetrievalJob& job = context.job;
    JobProgress& progress = context.progress;
    // With no category the path stays "-" plus the tail.
    std::string path = "-";
    progress.StatusCaption.clear();
    if (category_index < 0) {
        if (job.Category > 0) {
            // An empty code falls back to "0", which is also stored in the progress for the host
            // to see.
            progress.TopCategoryCode = job.TopCategoryCode.empty() ? "0" : job.TopCategoryCode;
            path += "C" + progress.TopCategoryCode;
            progress.StatusCaption = job.CategoryName;
        } else {
            progress.StatusCaption = SjisTexts().allCategories;
        }
    } else if (static_cast<size_t>(category_index) < job.CategoryTree.size()) {
        const CategoryTreeNode& node = job.CategoryTree[static_cast<size_t>(category_index)];
        path += "C" + std::to_string(node.CategoryCode);
        // A level-1 node with a valid parent is captioned "Parent > Child", e.g. "Books > Comics".
        // Other nodes show their own text only.
        if (node.Level == 1 && node.Parent >= 0 &&
            static_cast<size_t>(node.Parent) < job.CategoryTree.size()) {
            progress.StatusCaption =
                Trim(job.CategoryTree[static_cast<size_t>(node.Parent)].Text) + " > ";
        }
        progress.StatusCaption += Trim(node.Text);
    }
    return path + SearchPathTail(job);
}

std::optional<size_t> FindResultCountLine(const PageLines& page, const StopRequest* stop) {
    for (size_t i = kResultFirstLine; i < page.size(); ++i) {
        const std::string_view line = page[i];
        if (LineHeadIs(line, "<p ") && LineHasMarker(line, kResultCountMarker)) return i;
        // The stop is checked after each line that is not the count line.
        if (Stopped(stop)) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> ReadResultCountLine(std::string_view raw_line) {
    const Texts& t = SjisTexts();
    std::string text = CleanLineText(raw_line);
    text = RemoveAllNoCase(text, t.matchCount);
    text = RemoveAllNoCase(text, t.itemsUnit);
    text = RemoveAllNoCase(text, ",");
    // Text that is not a number reads as -1 and is rejected. "1,234件" becomes 1234, and 5000 is
    // capped to 3600.
    const int count = ToIntClampedOr(Trim(text), -1);
    if (count < 0) return std::nullopt;
    return count > kResultCap ? kResultCap : count;
}

int ReadResultCount(const PageLines& page, const StopRequest* stop) {
    const std::optional<size_t> line = FindResultCountLine(page, stop);
    if (!line) return 0;
    // A missing line and an unreadable count both give 0, which the crawl treats as no results.
    return ReadResultCountLine(page[*line]).value_or(0);
}

bool IsResultProductLine(std::string_view raw_line) {
    // A trimmed line shorter than the head yields itself from substr, so it never matches.
    return TrimView(raw_line).substr(0, kResultProductHead.size()) == kResultProductHead;
}

ListingSigns ReadResultPageSigns(const PageLines& page) {
    ListingSigns signs;
    if (const std::optional<size_t> line = FindResultCountLine(page)) {
        signs.count = ReadResultCountLine(page[*line]);
    }
    for (size_t i = kResultFirstLine; i < page.size(); ++i) {
        if (IsResultProductLine(page[i])) ++signs.products;
    }
    return signs;
}

std::optional<std::string> ReadResultItemId(std::string_view raw_line) {
    const std::string line = ConvertedLine(raw_line);
    const size_t equals = FindText(line, "=");
    if (equals == std::string::npos) return std::nullopt;
    // The skip passes "=" and the byte after it, normally the opening quote. When "=" ends the
    // line, the rest is empty and no quote is found.
    const std::string_view rest = std::string_view(line).substr(std::min(equals + 2, line.size()));
    const size_t quote = FindText(rest, "\"");
    if (quote == std::string::npos) return std::nullopt;
    return std::string(rest.substr(0, quote));
}

void CrawlSearchResults(JobContext& context, const std::string& address,
                        const ItemHandler& extract_item) {
    JobProgress& progress = context.progress;
    // These are reset first so that a failed fetch shows zero, not the previous search's numbers.
    progress.ItemTotal = 0;
    progress.ItemCurrent = 0;
    PageLines page;
    const FetchResult fetched =
        context.FetchListingPage(SearchResultAddress(context.job.BaseAddress, address), page);
    // Only an answered, OK page that is not stopped counts for the watch. The count is still read
    // either way, and a page without the count line gives 0.
    if (fetched.answered() && fetched.ok_status() && !context.StopRequested()) {
        CountListingPage(progress.Watch, ReadResultPageSigns(page));
    }
    progress.ItemTotal = ReadResultCount(page, &context.Stop());
    // The text is shown once so that the host displays the zero or stopped state.
    if (progress.ItemTotal <= 0 || context.StopRequested()) {
        context.host.ShowProgressText(context.job, progress);
        return;
    }
    int on_page = 0;
    for (size_t i = kResultFirstLine; i < page.size(); ++i) {
        const std::string_view line = page[i];
        if (IsResultProductLine(line)) {
            // A product line without a readable ID is neither counted nor handed on.
            if (std::optional<std::string> id = ReadResultItemId(line)) {
                ++on_page;
                ++progress.ItemCurrent;
                context.host.ShowProgressText(context.job, progress);
                extract_item(context, *id);
            }
        }
        // Checking after every line notices a stop between products. With ItemTotal 25, the loop
        // ends right after the 25th product.
        if (on_page >= kProductsPerPage || progress.ItemCurrent >= progress.ItemTotal ||
            context.StopRequested()) {
            break;
        }
    }
}

}  // namespace zelvo

/*
 * Maps a GET request target to an Answer holding a status, a content type and a body, with no I/O
 * of its own. MarketSite::Get routes on the path with the query cut off: the home page, search
 * pages, product pages, seller pages and pictures each go to their renderer, and anything else
 * gets the fixed 404 page. The redesign flag rewrites product and seller pages only after they
 * render successfully. Pictures are either the small stock files or bodies of a set size.
 */
#include "sample-market/market_site.h"

#include <charconv>
#include <optional>

#include "sample-market/pictures.h"
#include "sample-market/product_page.h"
#include "sample-market/redesign.h"
#include "sample-market/search_page.h"
#include "sample-market/seller_pages.h"

namespace zelvo::sample {
namespace {

// Used by every HTML answer, the 404 page included.
constexpr std::string_view kHtml = "text/html; charset=utf-8";

// On a miss, text is left untouched, so the caller can try another prefix on it.
bool Consume(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// A positive decimal number making up the whole of `text`.
std::optional<int> PageNumber(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // E.g. "3" and "03" give 3; "0", "-1", "+3", "3a" and "" give nullopt, and so does a number
    // too big for int, because from_chars then reports result_out_of_range.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1) {
        return std::nullopt;
    }
    return value;
}

Answer Html(std::string body) {
    return {200, std::string(kHtml), std::move(body)};
}

Answer NotFound() {
    return {404, std::string(kHtml),
            "<!DOCTYPE html>\r\n<html lang=\"ja\">\r\n<head><title>Not Found | Zelvo</title>"
            "</head>\r\n<body>\r\n<p class=\"error\">ページが見つかりません。</p>\r\n</body>\r\n"
            "</html>\r\n"};
}

Answer Home(const Market& market) {
    std::string body =
        "<!DOCTYPE html>\r\n<html lang=\"ja\">\r\n<head>\r\n<meta charset=\"utf-8\">"
        "\r\n<title>Zelvo (sample)</title>\r\n</head>\r\n<body>\r\n<ul>\r\n";
    // The home page links to an all-products search and to the first items page of each seller, in
    // MakeSellers order.
    body += "<li><a href=\"/r/-O1/?\">すべての商品</a></li>\r\n";
    for (const Seller& seller : market.sellers) {
        body +=
            "<li><a href=\"/buyer/" + seller.id + "/item_1.html\">" + seller.id + "</a></li>\r\n";
    }
    body += "</ul>\r\n</body>\r\n</html>\r\n";
    return Html(std::move(body));
}

// "/buyer/" + ID + "/item_N.html", "/sales_N.html", or "/buyer/" + ID + ".html".
Answer SellerPage(const Market& market, std::string_view rest) {
    // With no slash the rest names a profile page, e.g. "1200345.html" looks up seller "1200345".
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        if (rest.size() < 5 || rest.substr(rest.size() - 5) != ".html") return NotFound();
        const Seller* seller = market.FindSeller(rest.substr(0, rest.size() - 5));
        return seller ? Html(RenderSellerProfilePage(*seller)) : NotFound();
    }
    const Seller* seller = market.FindSeller(rest.substr(0, slash));
    std::string_view page = rest.substr(slash + 1);
    // An unknown seller is refused before the page name is parsed.
    if (seller == nullptr || page.size() < 5 || page.substr(page.size() - 5) != ".html") {
        return NotFound();
    }
    // E.g. "item_2.html" becomes "item_2", then "2" with items true; "sales_0.html" reaches
    // PageNumber with "0" and gets a 404.
    page.remove_suffix(5);
    const bool items = Consume(page, "item_");
    if (!items && !Consume(page, "sales_")) return NotFound();
    const std::optional<int> number = PageNumber(page);
    if (!number) return NotFound();
    return Html(items ? RenderSellerItemsPage(market, *seller, *number)
                      : RenderSellerSalesPage(market, *seller, *number));
}

}  // namespace

Answer MarketSite::Get(std::string_view target) const {
    // The query is cut off only for routing; the search branch still hands the whole target to
    // ParseSearchTarget and to the renderer.
    std::string_view path = target.substr(0, target.find('?'));
    if (path == "/") return Home(market_);
    if (path.substr(0, 3) == "/r/") {
        const std::optional<SearchQuery> query = ParseSearchTarget(target);
        if (!query) return NotFound();
        return Html(RenderSearchPage(market_, *query, target, pictureOrigin_));
    }
    if (Consume(path, "/item/")) {
        // Product paths must end in a slash: "/item/ABC/" looks up "ABC", while "/item/ABC" gets a
        // 404.
        if (path.empty() || path.back() != '/') return NotFound();
        const Product* product = market_.FindProduct(path.substr(0, path.size() - 1));
        if (product == nullptr) return NotFound();
        std::string page = RenderProductPage(market_, *product, pictureOrigin_);
        return Html(redesign_ ? RedesignProductPage(std::move(page)) : std::move(page));
    }
    if (Consume(path, "/buyer/")) {
        Answer answer = SellerPage(market_, path);
        // Only successful answers are redesigned, so 404 bodies stay as they are.
        if (redesign_ && answer.status == 200)
            answer.body = RedesignSellerPage(std::move(answer.body));
        return answer;
    }
    // The length test needs at least one character between "/img/" (5) and ".jpg" (4). Any path of
    // this shape gets a 200, whether or not a product uses it.
    if (path.substr(0, 5) == "/img/" && path.size() > 9 && path.substr(path.size() - 4) == ".jpg") {
        // A positive size from the options replaces the small files with bodies of that many
        // kilobytes.
        if (pictureKilobytes_ > 0) {
            return {200, "image/jpeg", SizedPictureBytes(path, pictureKilobytes_)};
        }
        return {200, "image/jpeg", std::string(PictureBytes(path))};
    }
    return NotFound();
}

}  // namespace zelvo::sample

/*
 * Renders a search-result page. FindProducts picks and orders the product indices. Then the head,
 * the second-level panel, padding to kResultsFirstLine, the optional third-level panel, the count,
 * one page of entries and the pager are written into one PageWriter. PictureAddress is shared with
 * the product page, so both point at the same picture files.
 */
#include "sample-market/search_page.h"

#include <algorithm>

#include "catalogue/category_pages.h"
#include "sample-market/page_chrome.h"

namespace zelvo::sample {
namespace {

// A linear scan that gives nullptr when no second-level row has the code. That result also decides
// whether the third-level panel is written.
const Category2Row* SecondLevelRow(const Market& market, std::int64_t code) {
    for (const Category2Row& row : market.categories.second) {
        if (row.ct2_code == code) return &row;
    }
    return nullptr;
}

std::string CategoryName(const Market& market, std::int64_t code) {
    for (const Category1Row& row : market.categories.top) {
        // Code 0 never matches a top-level row. A code found at no level gives the all-categories
        // name.
        if (code != 0 && row.ct1_code == code) return row.ct1_name;
    }
    if (const Category2Row* row = SecondLevelRow(market, code)) return row->ct2_name;
    for (const Category3Row& row : market.categories.third) {
        if (row.ct3_code == code) return row.ct3_name;
    }
    return "すべてのカテゴリ";
}

std::string Title(const Market& market, const SearchQuery& query) {
    const std::string category = CategoryName(market, query.category);
    // Without a keyword the title names the category alone; with one it names the keyword and the
    // category, both escaped.
    if (query.keyword.empty()) return EscapeHtml(category) + "の商品一覧";
    return EscapeHtml(query.keyword) + " - " + EscapeHtml(category) + "の検索結果";
}

// The target with its "&page=" parameter replaced by page `n`.
std::string PageLink(std::string_view target, int n) {
    std::string link(target);
    const size_t at = link.find("&page=");
    // Removes the old "&page=" parameter up to the next "&" or the end. Before escaping,
    // "/r/-C5/?pc=1-2&page=3&rp=1" with n = 2 becomes "/r/-C5/?pc=1-2&rp=1&page=2". A target with
    // no "?" gets one, so "/r/-C5/" gives "/r/-C5/?&page=2".
    if (at != std::string::npos) link.erase(at, link.find('&', at + 1) - at);
    if (link.find('?') == std::string::npos) link += "?";
    return EscapeHtml(link + "&page=" + std::to_string(n));
}

void WriteProduct(PageWriter& page, const Product& p, int position, std::string_view origin) {
    const std::string link = "<a href=\"/item/" + p.id + "/\">";
    page.Line("<li class=\"product_lists\">");
    // The opening tag is split so that its attribute line starts with "syo_i" and carries the item
    // ID.
    page.Line("<div class=\"product_img\"");
    page.Line("syo_i=\"" + p.id + "\" data-index=\"" + std::to_string(position) +
              "\" data-price=\"" + std::to_string(p.price) + "\">");
    page.Line(link + "<img src=\"" + PictureAddress(origin, p, "01.jpg") +
              "\" alt=\"\" loading=\"lazy\"></a>");
    page.Line("</div>");
    page.Line("<p class=\"product_name\">" + link + EscapeHtml(p.name) + "</a></p>");
    page.Line("<p class=\"product_price\">&yen;" + WithThousands(p.price) + "</p>");
    page.Line("</li>");
}

void WritePager(PageWriter& page, std::string_view target, int current, int pages) {
    if (pages <= 1) return;
    page.Line("<div class=\"pager\">");
    // At most ten page numbers are written; the current one is plain text, not a link.
    for (int n = 1; n <= std::min(pages, 10); ++n) {
        if (n == current) {
            page.Line("<span class=\"pager-current\">" + std::to_string(n) + "</span>");
        } else {
            page.Line("<a href=\"" + PageLink(target, n) + "\">" + std::to_string(n) + "</a>");
        }
    }
    page.Line("</div>");
}

}  // namespace

std::string PictureAddress(std::string_view picture_origin, const Product& product,
                           std::string_view file) {
    std::string address(picture_origin);
    address.append("/img/").append(CompactDate(product.listed)).append("/");
    address.append(product.id).append("/").append(file);
    return address;
}

std::string RenderSearchPage(const Market& market, const SearchQuery& query,
                             std::string_view target, std::string_view picture_origin) {
    const std::vector<int> found = FindProducts(market, query);
    PageWriter page(300 * 1024);
    WriteHeadStart(page, Title(market, query));
    WriteHeadEnd(page);
    // The category panel of the search box: every second-level category.
    for (const std::string& line : RenderSecondLevelPanel(market.categories)) page.Line(line);
    // Pads the page so the results start at the same line whatever the length of the head and
    // panel.
    page.PadTo(kResultsFirstLine);

    page.Line("<div id=\"search-result\">");
    if (const Category2Row* row = SecondLevelRow(market, query.category)) {
        for (const std::string& line : RenderThirdLevelPanel(market.categories, *row)) {
            page.Line(line);
        }
    }
    page.Line("<div class=\"search-result__head\">");
    page.Line("<p class=\"totalitem_num\">該当件数<span>" +
              WithThousands(static_cast<long long>(found.size())) + "</span>件</p>");
    page.Line("</div>");
    page.Line("<ul class=\"product_list\">");
    // Page 1 shows found[0] to found[79] and page 2 found[80] to found[159]. A page past the end
    // writes an empty list under the full count. data-index is the 1-based place across all pages.
    const size_t first = static_cast<size_t>(query.page - 1) * kResultsPerPage;
    for (size_t k = first; k < found.size() && k < first + kResultsPerPage; ++k) {
        WriteProduct(page, market.products[static_cast<size_t>(found[k])], static_cast<int>(k + 1),
                     picture_origin);
    }
    page.Line("</ul>");
    // Rounded up: 161 results give 3 pages, while 80 give 1, so the pager is left out.
    const int pages = static_cast<int>((found.size() + kResultsPerPage - 1) / kResultsPerPage);
    WritePager(page, target, query.page, pages);
    page.Line("</div>");
    WriteFooter(page);
    return page.Take();
}

}  // namespace zelvo::sample

/*
 * Renders a seller's item, sales and profile pages as HTML through PageWriter; each has a head, a
 * seller profile box, tabs and a footer. The item and sales pages also pad the output to
 * kEntriesFirstLine before the tabs, then write one page's slice of a ListingEntry list, and the
 * sales page adds its pager. Each entry is written as a fixed run of lines, so its fields sit at
 * set offsets from its name line.
 */
#include "sample-market/seller_pages.h"

#include "sample-market/page_chrome.h"

namespace zelvo::sample {
namespace {

// The line count that the item and sales pages pad to before their tabs, so the listing comes
// after the long head.
constexpr size_t kEntriesFirstLine = 520;

// Example: seller ID "abc" with "sales_2.html" gives "/buyer/abc/sales_2.html".
std::string SellerPath(const Seller& seller, std::string_view page) {
    return "/buyer/" + seller.id + "/" + std::string(page);
}

void WriteSellerHead(PageWriter& page, const Seller& seller, std::string_view what) {
    WriteHeadStart(page, EscapeHtml(seller.name) + "の" + std::string(what));
    WriteHeadEnd(page);
    page.Line("<div class=\"buyer-profile\">");
    page.Line("<p class=\"buyer-profile__name\">" + EscapeHtml(seller.name) + "</p>");
    page.Line("<p class=\"buyer-profile__region\">" + seller.region + " 在住</p>");
    page.Line("</div>");
}

// The tabs of both listings; on the current-items page the first one is the count link.
void WriteTabs(PageWriter& page, const Seller& seller) {
    const int count = static_cast<int>(seller.currentItems.size());
    page.Line("<ul class=\"buyer-tabs\">");
    page.Line("<li class=\"buyer-tabs__item\">");
    page.Line("<a href=\"" + SellerPath(seller, "item_1.html") + "\">" + std::to_string(count) +
              "件</a>");
    page.Line("</li>");
    page.Line("<li class=\"buyer-tabs__item\">");
    page.Line("<a href=\"" + SellerPath(seller, "sales_1.html") + "\">注文実績</a>");
    page.Line("</li>");
    page.Line("</ul>");
}

void WriteEntry(PageWriter& page, const Market& market, const ListingEntry& entry) {
    // A negative product index marks a listing made for a buyer's request. Its ID, place and
    // deadline then come from entry.request, and its price counts as 0, which prints the
    // ask-for-price text instead of a yen amount.
    const Product* product =
        entry.product >= 0 ? &market.products[static_cast<size_t>(entry.product)] : nullptr;
    const std::string id = product ? product->id : entry.request->id;
    const int price = product ? product->price : 0;
    const std::string& place = product ? product->dispatchPlace : entry.request->dispatchPlace;
    const Day deadline = product ? product->deadline : entry.request->deadline;

    // The lines below must keep their order and count. The j offsets in the trailing comments
    // count from the buyeritem_name line: the price div is at j-4, the place span at j+4 and the
    // deadline span at j+7. Adding or removing a Line between them shifts those positions.
    page.Line("<li class=\"buyeritem-box\">");                                     // j-5
    page.Line("<div id=\"entry_price_t_" + id + "\" class=\"buyeritem-price\">");  // j-4
    page.Line(price > 0 ? "<span class=\"buyeritem-yen\">&yen;" + WithThousands(price) + "</span>"
                        : "<span class=\"buyeritem-yen\">価格はお問い合わせください</span>");
    page.Line("</div>");
    page.Line("<div class=\"buyeritem-body\">");
    page.Line("<p class=\"buyeritem_name\">");  // j
    if (product) {
        page.Line("<a href=\"/item/" + id + "/\">" + EscapeHtml(product->name) + "</a>");
    } else {
        page.Line("<span class=\"buyeritem-request\">" + EscapeHtml(entry.request->name) +
                  "</span>");
    }
    page.Line("</p>");
    page.Line("<p class=\"buyeritem-place\">");
    page.Line("<span>" + place + "</span>");  // j+4
    page.Line("</p>");
    page.Line("<p class=\"buyeritem-limit\">");
    page.Line("<span>購入期限：" + KanjiDate(deadline) + "</span>");  // j+7
    page.Line("</p>");
    page.Line("</div>");
    page.Line("</li>");
}

void WriteEntries(PageWriter& page, const Market& market, const std::vector<ListingEntry>& all,
                  int page_number) {
    page.Line("<ul class=\"buyeritem-list\">");
    // Pages are zero-based slices of kListingEntriesPerPage entries. With 30 a page, page 2 covers
    // indices 30 to 59, and a page past the end leaves the list empty.
    const size_t first = static_cast<size_t>(page_number - 1) * kListingEntriesPerPage;
    for (size_t k = first; k < all.size() && k < first + kListingEntriesPerPage; ++k) {
        WriteEntry(page, market, all[k]);
    }
    page.Line("</ul>");
}

void WriteSalesPager(PageWriter& page, const Seller& seller, int current) {
    if (seller.pager == SalesPager::kNone) return;
    const auto link = [&](int n, std::string_view text) {
        page.Line("<a href=\"" + SellerPath(seller, "sales_" + std::to_string(n) + ".html") +
                  "\">" + std::string(text) + "</a>");
    };
    page.Line("<div class=\"pager\">");
    // kLastLink numbers only pages 1 to 5 and adds a last-page link; otherwise every page up to
    // salesPages gets a number. Example: with 8 pages, current page 3 and kLastLink, the pager has
    // links 1 and 2, a span for 3, links 4 and 5, "次へ" to 4 and "最後" to 8.
    const int last_numbered = seller.pager == SalesPager::kLastLink ? 5 : seller.salesPages;
    for (int n = 1; n <= last_numbered; ++n) {
        // A page links to every other page; a single page links to itself.
        if (n == current && seller.salesPages > 1) {
            page.Line("<span class=\"pager-current\">" + std::to_string(n) + "</span>");
        } else {
            link(n, std::to_string(n));
        }
    }
    // The last page gets no next link.
    if (current < seller.salesPages) link(current + 1, "次へ");
    if (seller.pager == SalesPager::kLastLink) link(seller.salesPages, "最後");
    page.Line("</div>");
}

}  // namespace

std::string RenderSellerItemsPage(const Market& market, const Seller& seller, int page_number) {
    PageWriter page(64 * 1024);
    WriteSellerHead(page, seller, "最新商品");
    page.PadTo(kEntriesFirstLine);
    WriteTabs(page, seller);
    WriteEntries(page, market, seller.currentItems, page_number);
    WriteFooter(page);
    return page.Take();
}

std::string RenderSellerSalesPage(const Market& market, const Seller& seller, int page_number) {
    PageWriter page(64 * 1024);
    WriteSellerHead(page, seller, "注文実績");
    page.PadTo(kEntriesFirstLine);
    WriteTabs(page, seller);
    WriteEntries(page, market, seller.sales, page_number);
    WriteSalesPager(page, seller, page_number);
    WriteFooter(page);
    return page.Take();
}

// There is no PadTo call and no entry list: only the head, the tabs to both listings and the
// footer.
std::string RenderSellerProfilePage(const Seller& seller) {
    PageWriter page(32 * 1024);
    WriteSellerHead(page, seller, "ショップ");
    WriteTabs(page, seller);
    WriteFooter(page);
    return page.Take();
}

}  // namespace zelvo::sample

/*
 * Builds a product's page as one string. RenderProductPage makes a fresh ProductPageWriter, whose
 * Render writes the page's parts one after another into its PageWriter and then takes the text.
 * The parts are written in a fixed order, so moving a call, or changing how many lines a step
 * writes, shifts the line of every marker after it. Picture addresses come from PictureAddress of
 * the search page. Every labelled detail entry shares one flag that alternates its class.
 */
#include "sample-market/product_page.h"

#include <cstdio>

#include "sample-market/page_chrome.h"
#include "sample-market/search_page.h"

namespace zelvo::sample {
namespace {

// Category names as the marketplace writes them: with the wave dash U+301C,
// which CP932 cannot hold (the reader turns it back into "～").
std::string CategoryText(std::string_view name) {
    // Escaping comes first and the dash swap second. The search resumes at the replaced spot, and
    // the loop still ends because the wave dash written there is not the character searched for.
    std::string text = EscapeHtml(name);
    for (size_t at = text.find("～"); at != std::string::npos; at = text.find("～", at)) {
        text.replace(at, std::string_view("～").size(), "〜");
    }
    return text;
}

// Zero-padded to at least two digits: 1 gives "01" and 12 gives "12", the pictures' file names. A
// number of 100 or more prints all its digits.
std::string TwoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// Holds references to the market and the product, so both must outlive Render. The escaped name is
// made once and reused in the title, og:title, heading, picture alts and comment.
class ProductPageWriter {
public:
    ProductPageWriter(const Market& market, const Product& p, std::string_view origin)
        : market_(market), p_(p), origin_(origin), name_(EscapeHtml(p.name)) {}

    // Each step appends whole lines in the order called here. A step that skips itself writes
    // nothing, and the lines after it move up. The steps that can skip are no brand, no colours or
    // sizes, no brand number and no tags.
    std::string Render() {
        WriteHeadStart(page_, name_);
        page_.Line("<meta property=\"og:title\" content=\"" + name_ + "\">");
        page_.Line("<meta property=\"og:type\" content=\"product\">");
        // Replaced by the first picture of the list below, as on the real pages.
        page_.Line("<meta property=\"og:image\" content=\"" +
                   PictureAddress(origin_, p_, "main.jpg") + "\">");
        page_.Line("<meta property=\"og:url\" content=\"/item/" + p_.id + "/\">");
        WriteHeadEnd(page_);
        Breadcrumb();
        page_.Line("<div id=\"item-main\" class=\"item-main\">");
        page_.Line("<div class=\"item-main__head\">");
        page_.Line("<h1 class=\"item-name\">" + name_ + "</h1>");
        page_.Line("</div>");
        Pictures();
        Prices();
        Counts();
        page_.Line("<dl class=\"item-detail\">");
        Brand();
        Category();
        // Each string in the list is one line. So the season's value sits on its own line between
        // <dd> and </dd>, while the theme's shares the <dd> line.
        Labelled("シーズン", {"<dd>", "<a href=\"/season/\">" + p_.season + "</a>", "</dd>"});
        Labelled("テーマ", {"<dd><a href=\"/theme/\">" + p_.theme + "</a></dd>"});
        ColoursAndSizes();
        // With no brand number nothing is written, and the next label takes the pt1/pt2 class this
        // one would have had.
        if (!p_.brandNumber.empty()) Labelled("ブランド品番", {"<dd>", p_.brandNumber + "</dd>"});
        Deadline();
        Labelled("買付地", {"<dd>", "<a href=\"/country/\">" + p_.purchasePlace + "</a>", "</dd>"});
        Labelled("発送地", {"<dd>", "<a href=\"/country/\">" + p_.dispatchPlace + "</a>", "</dd>"});
        Payments();
        page_.Line("</dl>");
        Tags();
        SellerBlock();
        Tabs();
        page_.Line("</div>");
        Comment();
        WriteFooter(page_);
        return page_.Take();
    }

private:
    // A label of the detail list, pt1 and pt2 taking turns, and its value lines.
    void Labelled(std::string_view label, std::initializer_list<std::string> lines) {
        page_.Line(std::string("<dt class=\"") + (odd_ ? "pt1" : "pt2") + "\">" +
                   std::string(label) + "</dt>");
        odd_ = !odd_;
        for (const std::string& line : lines) page_.Line(line);
    }

    void Breadcrumb() {
        page_.Line("<div class=\"breadcrumb\">");
        page_.Line("<ul class=\"breadcrumb__list\">");
        page_.Line("<li class=\"breadcrumb__item\"><a href=\"/\">Zelvo トップ</a></li>");
        // Only the top-level category appears in the breadcrumb, linked by its code.
        page_.Line("<li class=\"breadcrumb__item\"><a href=\"/r/-C" +
                   std::to_string(p_.category.top) + "/\">" + CategoryText(p_.category.topName) +
                   "</a></li>");
        page_.Line("</ul>");
        page_.Line("</div>");
    }

    void Pictures() {
        page_.Line("<div class=\"item-main__images\">");
        page_.Line("<ul class=\"item-main-slider\">");
        // Picture numbers run from 1 to p_.pictures. With 3 the slider shows 01.jpg, 02.jpg and
        // 03.jpg, with alts "name 1" to "name 3". With 0 both lists are empty.
        for (int i = 1; i <= p_.pictures; ++i) {
            page_.Line("<li class=\"item-main-list\"><img src=\"" +
                       PictureAddress(origin_, p_, TwoDigits(i) + ".jpg") + "\" alt=\"" + name_ +
                       " " + std::to_string(i) + "\" width=\"600\"></li>");
        }
        page_.Line("</ul>");
        page_.Line("<ul class=\"item-thumb-list\">");
        // The thumbnails repeat the slider's addresses, with empty alts.
        for (int i = 1; i <= p_.pictures; ++i) {
            page_.Line("<li class=\"item-thumb\"><img src=\"" +
                       PictureAddress(origin_, p_, TwoDigits(i) + ".jpg") + "\" alt=\"\"></li>");
        }
        page_.Line("</ul>");
        page_.Line("</div>");
    }

    void Prices() {
        page_.Line("<div class=\"item-main__price\">");
        page_.Line("<p class=\"price_txt\">&yen;" + WithThousands(p_.price) + "</p>");
        page_.Line("</div>");
        page_.Line("<div class=\"price-note\">");
        // Three lines below the price: the note that comes first.
        page_.Line(std::string("<p class=\"price-note__txt\">") +
                   (p_.shippingIncluded ? "送料込み" : "送料別") + "</p>");
        // The reference price line appears only when OnSale() holds. Each status line below is
        // likewise left out when its flag is off.
        if (p_.OnSale()) {
            page_.Line("<span class=\"fab-typo-midium\">参考価格 &yen;" +
                       WithThousands(p_.referencePrice) + "</span>");
        }
        if (p_.noDuty) {
            page_.Line(
                "<span class=\"product-status--itemreturn\"><img src=\"/static/img/"
                "duty.png\" alt=\"\">関税負担なし</span>");
        }
        if (p_.readyToShip) {
            page_.Line("<span class=\"product-status--itemreturn\">即発送可能</span>");
        }
        if (!p_.available) page_.Line("<span class=\"product-status--soldout\">購入不可</span>");
        page_.Line("</div>");
    }

    void Counts() {
        page_.Line("<ul class=\"item-counts\">");
        page_.Line("<li class=\"Ico_a-count\">アクセス:" + WithThousands(p_.accesses) + "</li>");
        // wishAsFavourite picks one of two labels; the count after it is the same field either
        // way.
        page_.Line(std::string("<li class=\"Ico_wish\">") +
                   (p_.wishAsFavourite ? "お気に入りアイテム登録:" : "ほしいもの登録:") +
                   WithThousands(p_.wishes) + "</li>");
        page_.Line("</ul>");
    }

    void Brand() {
        // No brand means no label line at all, so odd_ does not flip.
        if (p_.brand.empty()) return;
        Labelled("ブランド",
                 {"<dd class=\"item-detail__brand\">", "<div class=\"brand-box\">",
                  "<span class=\"brand-kana\">" + p_.brandKana + "</span>",
                  "<a href=\"/brand/\">" + EscapeHtml(p_.brand) + "</a>", "</div>", "</dd>"});
    }

    void Category() {
        const ProductCategory& c = p_.category;
        // Labelled writes only the label and the opening <dd>. The category links then follow as
        // lines of their own, each after the first preceded by an arrow line. The third level is
        // written only when thirdName is not empty.
        Labelled("カテゴリ", {"<dd>"});
        page_.Line("<a href=\"/r/-C" + std::to_string(c.top) + "/\">" + CategoryText(c.topName) +
                   "</a>");
        page_.Line("<span class=\"arrow\">&gt;</span>");
        page_.Line("<a href=\"/r/-C" + std::to_string(c.second) + "/\">" +
                   CategoryText(c.secondName) + "</a>");
        if (!c.thirdName.empty()) {
            page_.Line("<span class=\"arrow\">&gt;</span>");
            page_.Line("<a href=\"/r/-C" + std::to_string(c.third) + "/\">" +
                       CategoryText(c.thirdName) + "</a>");
        }
        page_.Line("</dd>");
    }

    void ColoursAndSizes() {
        // The label appears when either list has entries. With colours but no sizes the table
        // holds colour rows only, and the reverse.
        if (p_.colours.empty() && p_.sizes.empty()) return;
        Labelled("色・サイズ", {"<dd>", "<table class=\"cse-set\">"});
        for (size_t k = 0; k < p_.colours.size(); ++k) {
            page_.Line("<tr>");
            page_.Line("<th>");
            // Only the second colour (k == 1) takes the split layout; every other colour sits
            // inside its name span on one line.
            if (k == 1) {
                // Some colours stand on the line after an empty name element.
                page_.Line("<span class=\"item_color_name\"></span>");
                page_.Line(p_.colours[k] + "</th>");
            } else {
                page_.Line("<span class=\"item_color_name\">" + p_.colours[k] + "</span>");
                page_.Line("</th>");
            }
            page_.Line("</tr>");
        }
        for (const SizeOption& size : p_.sizes) {
            page_.Line("<tr>");
            page_.Line("<td>");
            page_.Line("<span class=\"cse-set__size\">" + size.label + "</span>");
            page_.Line("<span class=\"cse-set__reference-size\">");
            // An empty reference leaves the span's opening and closing lines next to each other.
            if (!size.reference.empty()) page_.Line(size.reference);
            page_.Line("</span>");
            page_.Line("</td>");
            page_.Line("</tr>");
        }
        page_.Line("</table>");
        page_.Line("</dd>");
    }

    void Deadline() {
        // The count of the difference between the deadline and Today() is printed as it is, so a
        // deadline already past shows a negative figure.
        const auto left = (p_.deadline - Today()).count();
        Labelled("購入期限", {"<dd>", KanjiDate(p_.deadline),
                              "<span>&nbsp;(残り" + std::to_string(left) + "日)</span>", "</dd>"});
    }

    void Payments() {
        Labelled("お支払い方法", {"<dd>", "<ul class=\"payment-list\">"});
        for (const std::string& payment : p_.payments) {
            // Only a payment equal to this exact string gets the extra note span; every other
            // payment is a plain item.
            if (payment == "クレジットカード") {
                page_.Line("<li>" + payment +
                           "<span class=\"payment-list__note\">分割可</span></li>");
            } else {
                page_.Line("<li>" + payment + "</li>");
            }
        }
        page_.Line("</ul>");
        page_.Line("</dd>");
    }

    void Tags() {
        if (p_.tags.empty()) return;
        page_.Line("<div class=\"item-tags\">");
        page_.Line("<p class=\"detail_main_ttl\">関連するタグ</p>");
        page_.Line("<ul class=\"item-tags__list\">");
        // The tag is HTML-escaped both inside the link and as its text.
        for (const std::string& tag : p_.tags) {
            page_.Line("<li><a href=\"/r/-/" + EscapeHtml(tag) + "/\">" + EscapeHtml(tag) +
                       "</a></li>");
        }
        page_.Line("</ul>");
        page_.Line("</div>");
    }

    void SellerBlock() {
        // p_.seller indexes market_.sellers directly, so it must be a valid index into that list.
        const Seller& s = market_.sellers[p_.seller];
        page_.Line("<div class=\"buyer-section\">");
        page_.Line("<p class=\"buyer-section__name\">");
        page_.Line("<a href=\"/buyer/" + s.id + ".html\">");
        page_.Line("<img src=\"/static/flag/" + s.flag + ".png\" alt=\"" + s.region +
                   " 在住\" width=\"16\">" + EscapeHtml(s.name) + "</a>");
        page_.Line("</p>");
        page_.Line("<div class=\"buyer-section__figures\">");
        page_.Line("<span class=\"buyer-follow\">" + WithThousands(s.followers) +
                   "フォロワー</span>");
        page_.Line("<span class=\"syohin_count\">出品数 " + WithThousands(s.listed) + "</span>");
        page_.Line("<span class=\"buyer-since\">" + SlashDate(s.joined) + " 登録</span>");
        page_.Line("</div>");
        page_.Line("<div class=\"buyer-eval\">");
        page_.Line("<span class=\"BuyerEvalIcon\"></span>");
        page_.Line("<span class=\"buyer-eval__score\">" + s.rating + "</span>");
        page_.Line("</div>");
        page_.Line("<div class=\"buyer-result\">");
        // Three rows in a fixed order, each count written with thousands separators.
        Rating("満足", s.satisfied);
        Rating("普通", s.neutral);
        Rating("不満", s.dissatisfied);
        page_.Line("</div>");
        page_.Line("</div>");
    }

    void Rating(std::string_view label, int count) {
        page_.Line("<span class=\"buyer-result__label\">" + std::string(label) + "</span>");
        page_.Line("<span class=\"result_txt\">");
        page_.Line("<span class=\"buyer-result__bar\"></span>");
        page_.Line("<span class=\"buyer-result__count\">" + WithThousands(count) + "</span>");
        page_.Line("</span>");
    }

    void Tabs() {
        page_.Line("<ul class=\"syohintab\">");
        page_.Line("<li class=\"syohintab__item\">");
        page_.Line("<span class=\"syohintab_report\">");
        page_.Line("<a href=\"#review\">");
        // Counts here use plain to_string, without the thousands separators used elsewhere on the
        // page.
        page_.Line("レビュー・口コミ(" + std::to_string(p_.reviews) + ")</a>");
        page_.Line("</span>");
        page_.Line("</li>");
        page_.Line("<li class=\"syohintab__item\">");
        page_.Line("<span class=\"syohintab_inq\">");
        page_.Line("<a href=\"#inquiry\">");
        page_.Line("お問い合わせ(" + std::to_string(p_.inquiries) + ")</a>");
        page_.Line("</span>");
        page_.Line("</li>");
        page_.Line("</ul>");
    }

    void Comment() {
        page_.Line("<div class=\"item-comment\">");
        page_.Line("<h3 class=\"item-comment__ttl\">商品コメント</h3>");
        page_.Line("<p>" + name_ + "です。</p>");
        // Twenty numbered filler lines follow the heading. Nothing after the heading is read, so
        // they only add to the page's size.
        for (int i = 1; i <= 20; ++i) {
            page_.Line("<p>買付先の店舗から直接お届けします。説明 " + std::to_string(i) +
                       " 行目。</p>");
        }
        page_.Line("</div>");
    }

    const Market& market_;
    const Product& p_;
    std::string_view origin_;
    std::string name_;
    PageWriter page_{64 * 1024};
    // Starts true, so the first labelled entry is pt1.
    bool odd_ = true;
};

}  // namespace

std::string RenderProductPage(const Market& market, const Product& product,
                              std::string_view picture_origin) {
    // A fresh writer per call, so odd_ and the page text never carry over between products.
    return ProductPageWriter(market, product, picture_origin).Render();
}

}  // namespace zelvo::sample

/*
 * Renames markers in a page body by plain text replacement. Each public function hands its fixed
 * list of (from, to) pairs to Renamed, which applies each pair, in list order, over the whole
 * body.
 */
#include "sample-market/redesign.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace zelvo::sample {
namespace {

using Renames = std::initializer_list<std::pair<std::string_view, std::string_view>>;

std::string Renamed(std::string body, Renames renames) {
    for (const auto& [from, to] : renames) {
        // The search resumes after the inserted text, so a replacement containing its own `from`
        // is not renamed again. Every "</h1>" in the body becomes "</h2>".
        for (size_t at = body.find(from); at != std::string::npos;
             at = body.find(from, at + to.size())) {
            body.replace(at, from.size(), to);
        }
    }
    return body;
}

}  // namespace

std::string RedesignProductPage(std::string body) {
    return Renamed(std::move(body),
                   {{"<h1 class=\"item-name\">", "<h2 class=\"item-title\">"},
                    {"</h1>", "</h2>"},
                    {"class=\"price_txt\"", "class=\"item-price__amount\""},
                    {"class=\"buyer-section__name\"", "class=\"seller-card__name\""}});
}

std::string RedesignSellerPage(std::string body) {
    return Renamed(std::move(body), {{"class=\"buyeritem_name\"", "class=\"listing-card__name\""},
                                     {"/item_1.html\"", "/items/\""}});
}

}  // namespace zelvo::sample

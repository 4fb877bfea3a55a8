// What each page that a job reads must hold, family by family, as the job's
// own readers see it: the rules behind zelvo-fetch --check-pages. For each
// rule family, whether its marker was found, at which line and what it read,
// so that a maintainer sees at once which reader needs a new marker after the
// marketplace changed its pages. Pure: page lines in, families out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/page_lines.h"

namespace zelvo {

// One rule family on one page.
struct FamilyCheck {
    std::string family;          // e.g. "product name (<h1)"
    bool required = true;        // every page of its kind has it
    std::optional<size_t> line;  // where its marker was first found (from 0)
    std::string value;           // what the rule read there (UTF-8); empty for nothing

    // Found and read a value, or optional and absent.
    bool Passed() const { return line ? !value.empty() || !required : !required; }
};

// A family's name with the marker its reader looks for, e.g. "price (<p price_txt)".
std::string Labelled(std::string_view name, std::string_view marker, std::string_view more = {});

// The families of each page, as its readers see it.
std::vector<FamilyCheck> CheckResultPage(const PageLines& page);
// `item_id` and `base_address` as the job would give them (for the columns
// that the walk composes from them).
std::vector<FamilyCheck> CheckItemPage(const PageLines& page, std::string_view item_id,
                                       std::string_view base_address);
std::vector<FamilyCheck> CheckSellerPage(const PageLines& page);

// The first product ID of a result page, and the seller ID of an item page;
// nullopt when the page gives none.
std::optional<std::string> FirstResultItemId(const PageLines& page);
std::optional<std::string> ItemPageSellerId(const PageLines& page, std::string_view item_id,
                                            std::string_view base_address);

}  // namespace zelvo

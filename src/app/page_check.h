// zelvo-fetch --check-pages: one page of each kind that a job reads (a search
// result page, an item page from it, a seller's listing, the category panel),
// read by the job's own readers, and for each rule family whether its marker
// was found, at which line and what it read. A maintainer sees at once which
// reader needs a new marker after the marketplace changed its pages.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/page_lines.h"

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

// The families of each page, as its readers see it. Pure.
std::vector<FamilyCheck> CheckResultPage(const PageLines& page);
// `item_id` and `base_address` as the job would give them (for the columns
// that the walk composes from them).
std::vector<FamilyCheck> CheckItemPage(const PageLines& page, std::string_view item_id,
                                       std::string_view base_address);
std::vector<FamilyCheck> CheckSellerPage(const PageLines& page);
std::vector<FamilyCheck> CheckCategoryPanel(const PageLines& page);

// The first product ID of a result page, and the seller ID of an item page;
// nullopt when the page gives none.
std::optional<std::string> FirstResultItemId(const PageLines& page);
std::optional<std::string> ItemPageSellerId(const PageLines& page, std::string_view item_id,
                                            std::string_view base_address);

struct PageCheckSetup {
    std::string base_address;           // ends in "/"
    std::string ca_file;                // an extra PEM bundle; empty for none
    std::string page_folder;            // where the page file goes (the data folder's db/)
    std::string word;                   // keyword of the search (UTF-8); empty for none
    std::optional<std::string> seller;  // seller ID; else the item page's seller
    int request_interval_ms = 0;        // the pause between pages
};

// Fetches the pages and prints the families on `out` (UTF-8). Returns 0 when
// every required family found its marker and read a value, kExitPagesChanged
// when one did not, kExitUnreachable when a page got no answer, and
// kExitWriteFailed when the page file could not be made.
int RunPageCheck(const PageCheckSetup& setup, std::ostream& out, std::ostream& err);

}  // namespace zelvo

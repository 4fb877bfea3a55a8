// Reads the marketplace's category pages: pure functions, raw page lines in,
// category rows out. Names come out in UTF-8 after passing through CP932 as
// every reader of pages takes them (CleanLineText).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/category_database.h"
#include "text/page_lines.h"
#include "web/marketplace.h"  // the category page paths

namespace zelvo {

// Lines of a third-level page before this index are never examined.
inline constexpr size_t kThirdLevelFirstLine = 2000;

// A code as the pages give it: a plain positive decimal number, digits only,
// that fits in 64 bits. nullopt for anything else (so no page text can become
// a code that is not a number).
std::optional<std::int64_t> ParseCategoryCode(std::string_view text);

// The code line of a panel entry (the line after its "<li"): the text after
// the first "-", with every "/\"" and then every "C" (either case) removed.
std::optional<std::int64_t> ReadPanelEntryCode(std::string_view raw_line);

// The parent line of a panel entry (two lines after its "<li"): when it
// starts with "par", the first double-quoted value.
std::optional<std::int64_t> ReadPanelEntryParentCode(std::string_view raw_line);

// The second-level categories of the panel page, in page order. The panel
// opens at a "<ul" line with "n_search_CatContBox_inbox" and ends at a "<p "
// line with "search_popup_Listlink"; an entry is a "<li" line with "cell_"
// that has five more lines: code line, parent line, two others, name line.
// Entries without both codes are left out.
std::vector<Category2Row> ReadSecondLevelPanel(const PageLines& page);

// The panel opens at the first "<ul" line with this marker.
inline constexpr std::string_view kPanelOpeningMarker = "n_search_CatContBox_inbox";

// The line of the panel's opening "<ul" (the first with
// "n_search_CatContBox_inbox"); nullopt when the page has none.
std::optional<size_t> FindSecondLevelPanel(const PageLines& page);

struct ThirdLevelEntry {
    std::int64_t code = 0;
    std::string name;  // UTF-8
    bool operator==(const ThirdLevelEntry&) const = default;
};

// One "<li" line of the third-level list: the code between the first "-" and
// the next "/" ("C" removed); the line's visible text after its first ">",
// with every "?" (a character CP932 cannot hold) turned into a wave dash "～".
std::optional<ThirdLevelEntry> ReadThirdLevelEntry(std::string_view raw_line);

struct ThirdLevelPage {
    std::vector<Category3Row> rows;
    // True iff the "keyword_hit_area" end marker was found. Without it a page
    // that listed nothing gives no row, not even the placeholder.
    bool ended = false;
};

// The third-level categories on the page of the second-level category
// `parent`, from line 2000 on: entries are "<li" lines with "ftsS" in double
// quotes, after a "<ul" line with "cate-3-filter-list", except the one marked
// "selected" (the category itself). The "<di" line with "keyword_hit_area"
// ends the list; when nothing was listed by then, the category gets its
// placeholder row (its own code and name).
ThirdLevelPage ReadThirdLevelPage(const PageLines& page, const Category2Row& parent);

}  // namespace zelvo

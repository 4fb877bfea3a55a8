/*
 * Builds the HTML pages that the category harvest reads, as vectors of lines joined with "\n". The
 * tests and the sample marketplace can then serve a catalogue and check that harvesting it yields
 * the same rows. The panel renderers emit lines in the exact order and at the exact offsets the
 * page reader counts on. The page renderers wrap the panels in a head and, for third-level pages,
 * in padding.
 */
#include "catalogue/category_pages.h"

#include <string_view>

#include "catalogue/category_page_reader.h"

namespace zelvo {
namespace {

// Lines before the third-level panel, so that it lies past the lines the
// harvest skips.
constexpr size_t kPaddingLines = kThirdLevelFirstLine + 10;

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again and the loop ends.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// An unknown code gives an empty name, and the panel then leaves that list without a heading.
std::string TopName(const CategoryCatalogue& catalogue, std::int64_t code) {
    for (const Category1Row& row : catalogue.top) {
        if (row.ct1_code == code) return row.ct1_name;
    }
    return {};
}

bool IsPlaceholder(const Category3Row& row, const Category2Row& parent) {
    return row.ct3_code == parent.ct2_code && row.ct3_name == parent.ct2_name;
}

std::string Link(std::int64_t code) {
    return "<a href=\"/" + CategoryPagePath(code) + "\">";
}

void AppendHead(std::vector<std::string>& lines, std::string_view title) {
    lines.insert(lines.end(),
                 {"<!DOCTYPE html>", "<html lang=\"ja\">", "<head>", "<meta charset=\"utf-8\">",
                  "<title>" + std::string(title) + " | Zelvo</title>", "</head>", "<body>"});
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string page;
    for (const std::string& line : lines) page.append(line).append("\n");
    return page;
}

}  // namespace

std::vector<std::string> RenderSecondLevelPanel(const CategoryCatalogue& catalogue) {
    std::vector<std::string> lines = {"<div class=\"n_search_CatContBox\">"};
    bool open = false;
    std::int64_t group = 0;
    int cell = 0;
    for (const Category2Row& row : catalogue.second) {
        // Rows are grouped only while consecutive rows share a top-level code, so a code that
        // returns later opens a second list. Cell numbers restart at 1 in each list.
        if (!open || row.ct1_code != group) {
            if (open) lines.push_back("</ul>");
            const std::string heading = TopName(catalogue, row.ct1_code);
            if (!heading.empty())
                lines.push_back("<p class=\"n_search_CatContBox_ttl\">" + heading + "</p>");
            lines.push_back("<ul class=\"n_search_CatContBox_inbox\" data-parent=\"" +
                            std::to_string(row.ct1_code) + "\">");
            open = true;
            group = row.ct1_code;
            cell = 0;
        }
        const std::string code = std::to_string(row.ct2_code);
        // These eight lines put the code line at +1, the parent line at +2 and the name at +5 from
        // the "<li", the offsets ReadSecondLevelPanel reads.
        lines.insert(
            lines.end(),
            {"<li class=\"cell_" + std::to_string(++cell) + "\">", "<a href=\"/r/-C" + code + "/\"",
             "par=\"" + std::to_string(row.ct1_code) + "\"", "class=\"n_search_CatContBox_link\">",
             "<span class=\"n_search_CatContBox_name\">", row.ct2_name, "</span></a>", "</li>"});
    }
    if (open) lines.push_back("</ul>");
    lines.push_back("</div>");
    // This line ends the reader's scan of the panel.
    lines.push_back(
        "<p class=\"search_popup_Listlink\"><a href=\"/r/\">すべてのカテゴリを見る</a></p>");
    return lines;
}

std::vector<std::string> RenderThirdLevelPanel(const CategoryCatalogue& catalogue,
                                               const Category2Row& parent) {
    // The category's own entry carries "selected", so the reader skips it.
    std::vector<std::string> lines = {
        "<div class=\"cate-3-filter\">", "<ul class=\"cate-3-filter-list\">",
        "<li class=\"ftsS\" data-state=\"selected\">" + Link(parent.ct2_code) + "すべて</a></li>"};
    for (const Category3Row& row : catalogue.third) {
        if (row.ct1_code != parent.ct1_code || row.ct2_code != parent.ct2_code) continue;
        // Placeholder rows are left out, so the page lists nothing and the reader rebuilds the
        // placeholder from the end marker.
        if (IsPlaceholder(row, parent)) continue;
        lines.push_back("<li class=\"ftsS\">" + Link(row.ct3_code) +
                        ReplaceAll(row.ct3_name, "～", "〜") + "</a></li>");
    }
    // The "<div" line with keyword_hit_area is the reader's end marker.
    lines.insert(lines.end(), {"</ul>", "</div>", "<div class=\"keyword_hit_area\">",
                               "<p class=\"keyword_hit\">" + parent.ct2_name + "</p>", "</div>"});
    return lines;
}

std::string RenderSecondLevelPage(const CategoryCatalogue& catalogue) {
    std::vector<std::string> lines;
    AppendHead(lines, "カテゴリ");
    const std::vector<std::string> panel = RenderSecondLevelPanel(catalogue);
    lines.insert(lines.end(), panel.begin(), panel.end());
    lines.insert(lines.end(), {"</body>", "</html>"});
    return JoinLines(lines);
}

std::string RenderThirdLevelPage(const CategoryCatalogue& catalogue, const Category2Row& parent) {
    std::vector<std::string> lines;
    AppendHead(lines, parent.ct2_name);
    while (lines.size() < kPaddingLines) lines.push_back("<div class=\"sp\"></div>");
    const std::vector<std::string> panel = RenderThirdLevelPanel(catalogue, parent);
    lines.insert(lines.end(), panel.begin(), panel.end());
    lines.insert(lines.end(), {"</body>", "</html>"});
    return JoinLines(lines);
}

std::map<std::string, std::string> RenderCategoryPages(const CategoryCatalogue& catalogue) {
    std::map<std::string, std::string> pages;
    pages.emplace(kSecondLevelPanelPath, RenderSecondLevelPage(catalogue));
    for (const Category2Row& row : catalogue.second) {
        // With operator[], a later row whose path repeats an earlier one replaces that page, and
        // this includes the panel's own path.
        pages[CategoryPagePath(row.ct2_code)] = RenderThirdLevelPage(catalogue, row);
    }
    return pages;
}

}  // namespace zelvo

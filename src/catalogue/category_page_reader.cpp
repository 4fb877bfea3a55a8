/*
 * Turns raw page lines into category rows with small line scanners. Each reader walks the lines
 * and enters its list at a "<ul" line that carries a known marker. It then hands single lines to
 * the entry readers, which cut the code out after the first "-" and validate it with
 * ParseCategoryCode. Names are cleaned and converted to UTF-8 only once the codes have been
 * accepted.
 */
#include "catalogue/category_page_reader.h"

#include <charconv>

#include "text/cp932_search.h"
#include "text/cp932_text.h"
#include "text/page_lines.h"

namespace zelvo {
namespace {

// The text of `text` after the first occurrence of `separator`, or nullopt.
std::optional<std::string_view> After(std::string_view text, std::string_view separator) {
    const size_t at = FindText(text, separator);
    if (at == std::string_view::npos) return std::nullopt;
    return text.substr(at + separator.size());
}

bool IsPanelOpening(std::string_view line) {
    return LineHeadIs(line, "<ul") && LineHasMarker(line, kPanelOpeningMarker);
}

const std::string& WaveDash() {
    static const std::string kWaveDash = Sjis("～");
    return kWaveDash;
}

}  // namespace

std::optional<std::int64_t> ParseCategoryCode(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // The digit check comes first because from_chars accepts a leading "-". Together with value <=
    // 0 it rejects "-3", "+5", " 7" and "0", while "007" gives 7; a number above the 64-bit
    // maximum makes from_chars report an error.
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

std::optional<std::int64_t> ReadPanelEntryCode(std::string_view raw_line) {
    const std::string line = ConvertedLine(raw_line);
    // A code line such as <a href="/r/-C2084/" leaves C2084/" after the first "-". Removing /" and
    // then C leaves 2084.
    const auto rest = After(line, "-");
    if (!rest) return std::nullopt;
    return ParseCategoryCode(RemoveAllNoCase(RemoveAllNoCase(*rest, "/\""), "C"));
}

std::optional<std::int64_t> ReadPanelEntryParentCode(std::string_view raw_line) {
    const std::string line = ConvertedLine(raw_line);
    // A line shorter than three characters compares unequal and is refused.
    if (line.compare(0, 3, "par") != 0) return std::nullopt;
    const auto value = After(line, "\"");
    if (!value) return std::nullopt;
    // For par="5" the text after the first quote is 5" and is cut at the next quote. Without a
    // closing quote FindText gives npos and the whole rest is parsed.
    return ParseCategoryCode(value->substr(0, FindText(*value, "\"")));
}

std::vector<Category2Row> ReadSecondLevelPanel(const PageLines& page) {
    std::vector<Category2Row> rows;
    bool in_box = false;
    for (size_t i = 0; i < page.size(); ++i) {
        const std::string_view line = page[i];
        // Once in_box is set it stays set, so later lists are read as well. The "<p " end line
        // stops the scan even before any panel was found.
        if (LineHeadIs(line, "<ul")) {
            if (IsPanelOpening(line)) in_box = true;
        } else if (LineHeadIs(line, "<p ") && LineHasMarker(line, "search_popup_Listlink")) {
            break;
        }
        if (!in_box) continue;
        // Lines i+1, i+2 and i+5 are read directly, so an entry needs five lines after it; the
        // loop still advances one line at a time.
        if (!LineHeadIs(line, "<li") || !LineHasMarker(line, "cell_") || !page.Has(i + 5)) continue;
        const auto code = ReadPanelEntryCode(page[i + 1]);
        const auto parent = ReadPanelEntryParentCode(page[i + 2]);
        if (code && parent)
            rows.push_back({*parent, *code, Cp932ToUtf8(CleanLineText(page[i + 5]))});
    }
    return rows;
}

std::optional<size_t> FindSecondLevelPanel(const PageLines& page) {
    for (size_t i = 0; i < page.size(); ++i) {
        if (IsPanelOpening(page[i])) return i;
    }
    return std::nullopt;
}

std::optional<ThirdLevelEntry> ReadThirdLevelEntry(std::string_view raw_line) {
    const std::string line = ConvertedLine(raw_line);
    const auto rest = After(line, "-");
    if (!rest) return std::nullopt;
    const size_t slash = FindText(*rest, "/");
    if (slash == std::string_view::npos) return std::nullopt;
    const auto code = ParseCategoryCode(RemoveAllNoCase(rest->substr(0, slash), "C"));
    if (!code) return std::nullopt;

    std::string name = CleanLineText(raw_line);
    // Without a ">" the whole cleaned text becomes the name.
    if (const auto shown = After(name, ">")) name = std::string(*shown);
    // The "?" is replaced while the text is still CP932, using the cached CP932 form of "～", and
    // only then converted.
    return ThirdLevelEntry{*code, Cp932ToUtf8(ReplaceAllNoCase(name, "?", WaveDash()))};
}

ThirdLevelPage ReadThirdLevelPage(const PageLines& page, const Category2Row& parent) {
    ThirdLevelPage result;
    bool in_list = false;
    for (size_t k = kThirdLevelFirstLine; k < page.size(); ++k) {
        const std::string_view line = page[k];
        if (LineHeadIs(line, "<ul")) {
            if (LineHasMarker(line, "cate-3-filter-list")) in_list = true;
        } else if (LineHeadIs(line, "<di") && LineHasMarker(line, "keyword_hit_area")) {
            result.ended = true;
            // The placeholder is added only at the end marker and only when no entry was read, so
            // a page whose marker never appears keeps zero rows.
            if (result.rows.empty()) {
                result.rows.push_back(
                    {parent.ct1_code, parent.ct2_code, parent.ct2_code, parent.ct2_name});
            }
            break;
        }
        // The entry marked "selected" is the category itself and is skipped. Lines outside the
        // list, and lines without the quoted ftsS class, are ignored too.
        if (!in_list || !LineHeadIs(line, "<li") || !LineHasMarker(line, "\"ftsS\"") ||
            LineHasMarker(line, "selected")) {
            continue;
        }
        if (auto entry = ReadThirdLevelEntry(line)) {
            result.rows.push_back(
                {parent.ct1_code, parent.ct2_code, entry->code, std::move(entry->name)});
        }
    }
    return result;
}

}  // namespace zelvo

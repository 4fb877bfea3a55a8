// The product's own columns: name, labelled values, sizes, tags, prices,
// colours and price notes.
#include <array>
#include <string>
#include <string_view>

#include "engine/item_page_scan.h"
#include "text/cp932_search.h"
#include "text/page_lines.h"

namespace zelvo::item_page {
namespace {

// The visible text of a converted line (markup kept): StripTags, trim.
std::string VisibleText(std::string_view converted) {
    return Trim(StripTags(converted));
}

// A label rule that reads one line at a fixed distance: CleanLineText of line j+k.
bool CleanAt(const ScanState& s, long long k, std::string& out) {
    // When line j+k does not exist, `out` is left untouched and the caller's column keeps whatever
    // it held before.
    if (!s.Has(k)) return false;
    out = CleanLineText(s.Line(k));
    return true;
}

void LabelBrand(ScanState& s) {
    // Needs line j+4 to exist even when line j+1 already gives the brand. The fallbacks are tried
    // in the order j+1, j+4, j+3, each taken only when the previous one cleaned to empty.
    if (!s.Has(4)) return;
    std::string brand = CleanLineText(s.Line(1));
    if (brand.empty()) brand = CleanLineText(s.Line(4));
    if (brand.empty()) brand = CleanLineText(s.Line(3));
    s.Column(Col::kBrand) = NormaliseName(brand, s.texts);
}

void LabelCategory(ScanState& s) {
    std::string field;
    // Looks at lines j+1 to j+29 and stops at a trimmed "</dd>" or "</dl>". Only lines beginning
    // "<a " add text, so two links "A" and "B" give "A≫B".
    CollectLines(s, 1, 30, [&](std::string_view raw) {
        const std::string_view line = TrimView(raw);
        if (line == "</dd>" || line == "</dl>") return false;
        if (line.substr(0, 3) == "<a ") {
            std::string text = CleanLineText(raw);
            if (!field.empty()) field.append(s.texts.categorySeparator);
            field.append(text);
        }
        return true;
    });
    // Each "?" becomes the wave dash after the pieces are joined, so a "?" in any link text is
    // replaced as well.
    s.Column(Col::kCategory) = Trim(ReplaceAllNoCase(field, "?", s.texts.waveDash));
}

void LabelDeadline(ScanState& s) {
    std::string field;
    CollectLines(s, 1, 10, [&](std::string_view raw) {
        const std::string converted = ConvertedLine(raw);
        // Compared untrimmed, unlike the category walk, so a closing tag with surrounding spaces
        // does not end this walk.
        if (converted == "</dd>" || converted == "</dl>") return false;
        field.append(VisibleText(converted));
        return true;
    });
    s.Column(Col::kDeadline) = Trim(ReplaceAllNoCase(field, "&nbsp;", " "));
}

void LabelPayment(ScanState& s) {
    std::string field;
    // Starts two lines later than the deadline walk, at j+3. Everything from the first "<span" on
    // is dropped before the visible text is taken, and lines that leave no text add nothing.
    CollectLines(s, 3, 30, [&](std::string_view raw) {
        std::string converted = ConvertedLine(raw);
        if (converted == "</ul>" || converted == "</dd>") return false;
        const size_t span = FindText(converted, "<span");
        if (span != std::string::npos) converted.resize(span);
        const std::string text = VisibleText(converted);
        if (!text.empty()) AppendListed(field, s.texts.listSeparator, text);
        return true;
    });
    s.Column(Col::kPayment) = std::move(field);
}

// "?" becomes "～" and a run of `spaces` spaces becomes one space.
std::string SizeText(std::string_view raw, const ItemTexts& texts) {
    // Each occurrence of exactly fourteen spaces becomes one space, so a run of 28 spaces becomes
    // two.
    static const std::string kFourteenSpaces(14, ' ');
    const std::string text = ReplaceAllNoCase(CleanLineText(raw), "?", texts.waveDash);
    return ReplaceAllNoCase(text, kFourteenSpaces, " ");
}

}  // namespace

std::string TextWithFallback(const ScanState& s) {
    std::string text = CleanLineText(s.Line(0));
    if (text.empty() && s.Has(1)) text = CleanLineText(s.Line(1));
    return text;
}

std::string NormaliseName(std::string_view text, const ItemTexts& texts) {
    // "?" is removed before the entities are decoded, so a "?" produced by decoding is kept.
    std::string out = RemoveAllNoCase(text, "?");
    out = ReplaceAllNoCase(out, "&amp;", "&");
    out = ReplaceAllNoCase(out, "&quot;", texts.rightQuote);
    out = ReplaceAllNoCase(out, "&#x27;", "'");
    out = ReplaceAllNoCase(out, texts.ideographicSpace, " ");
    return Trim(out);
}

void RuleProductName(ScanState& s) {
    s.Column(Col::kProductName) = NormaliseName(TextWithFallback(s), s.texts);
}

void RuleLabels(ScanState& s) {
    const std::string label = TextWithFallback(s);
    const ItemTexts& t = s.texts;
    std::string value;
    // Labels are compared exactly. A label that matches none of these leaves the record unchanged.
    if (label == t.brand) {
        LabelBrand(s);
    } else if (label == t.category) {
        LabelCategory(s);
    } else if (label == t.season) {
        // The value line differs by label: one line on for the theme, two lines on for the season,
        // brand number, purchase place and dispatch place.
        if (CleanAt(s, 2, value)) s.Column(Col::kSeason) = std::move(value);
    } else if (label == t.theme) {
        if (CleanAt(s, 1, value)) s.Column(Col::kTheme) = std::move(value);
    } else if (label == t.brandNumber) {
        if (CleanAt(s, 2, value)) s.Column(Col::kBrandNumber) = std::move(value);
    } else if (label == t.deadline) {
        LabelDeadline(s);
    } else if (label == t.purchasePlace) {
        static const std::string kSixSpaces(6, ' ');
        if (CleanAt(s, 2, value))
            s.Column(Col::kPurchasePlace) = Trim(ReplaceAllNoCase(value, kSixSpaces, " "));
    } else if (label == t.dispatchPlace) {
        if (CleanAt(s, 2, value)) s.Column(Col::kDispatchPlace) = Trim(value);
    } else if (label == t.payment) {
        LabelPayment(s);
    }
}

bool IsSizeCell(const ScanState& s) {
    // Line j+3 must exist because RuleSize reads lines j+1 and j+3 without checking them itself.
    return s.Has(3) && LineHasMarker(s.Line(2), kReferenceSizeMarker);
}

void RuleSize(ScanState& s) {
    std::string size = SizeText(s.Line(1), s.texts);
    // Size and reference are joined with no separator, and only whole cells are separated. Two
    // cells "A"/"(a)" and "B"/"(b)" give "A(a)、B(b)".
    size.append(SizeText(s.Line(3), s.texts));  // reference after size (nothing when empty)
    AppendListed(s.Column(Col::kSize), s.texts.listSeparator, size);
}

void RuleTags(ScanState& s) {
    // Only the title line that carries the related-tags heading starts the walk, which covers
    // lines j+2 to j+19 and stops at "</ul>" or "</div>".
    if (!ContainsText(ConvertedLine(s.Line(0)), s.texts.relatedTags)) return;
    std::string field;
    CollectLines(s, 2, 20, [&](std::string_view raw) {
        const std::string converted = ConvertedLine(raw);
        if (converted == "</ul>" || converted == "</div>") return false;
        const std::string text = VisibleText(converted);
        if (!text.empty()) AppendListed(field, s.texts.listSeparator, text);
        return true;
    });
    s.Column(Col::kTags) = Trim(field);
}

void RulePrice(ScanState& s) {
    // "&yen;" becomes the single byte 0x5C. A note three lines on replaces any price note already
    // gathered.
    s.Column(Col::kPrice) = Trim(ReplaceAllNoCase(CleanLineText(s.Line(0)), "&yen;", "\x5C"));
    std::string note;
    if (CleanAt(s, 3, note)) s.Column(Col::kPriceNote) = std::move(note);
}

void RuleColour(ScanState& s) {
    AppendListed(s.Column(Col::kColour), s.texts.listSeparator, TextWithFallback(s));
}

void RuleReferencePrice(ScanState& s) {
    s.Column(Col::kReferencePrice) = CleanLineText(s.Line(0));
}

void RulePriceNote(ScanState& s) {
    const std::string converted = ConvertedLine(s.Line(0));
    std::string note =
        ContainsText(converted, s.texts.noDuty) ? s.texts.noDuty : VisibleText(converted);
    // Everything up to and including the first ">" is cut away, so a note whose text still begins
    // with a leftover tag fragment keeps only what follows it.
    const size_t close = FindText(note, ">");
    if (close != std::string::npos) note.erase(0, close + 1);
    // Appended rather than set, so every matching line adds to any note RulePrice put there
    // earlier.
    AppendListed(s.Column(Col::kPriceNote), s.texts.listSeparator, note);
}

}  // namespace zelvo::item_page

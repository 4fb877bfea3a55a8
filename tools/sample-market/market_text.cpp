/*
 * Text helpers for the page renderers: number grouping, HTML escaping, and three date formats that
 * all read the day through std::chrono::year_month_day. PageWriter::PadTo pads a page with filler
 * lines.
 */
#include "sample-market/market_text.h"

#include <cstdio>

namespace zelvo::sample {
namespace {

std::chrono::year_month_day Ymd(Day day) {
    return std::chrono::year_month_day(day);
}

}  // namespace

std::string WithThousands(long long value) {
    // E.g. -1234567: digits "1234567" get a comma before index 1 (six digits remain) and before
    // index 4 (three remain), giving "-1,234,567".
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out = value < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Works byte by byte, so UTF-8 text passes through unchanged: bytes of multibyte characters
    // never equal these ASCII characters.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#x27;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string KanjiDate(Day day) {
    const auto ymd = Ymd(day);
    char text[64];
    std::snprintf(text, sizeof text, "%d年%02u月%02u日", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

std::string SlashDate(Day day) {
    const auto ymd = Ymd(day);
    char text[32];
    std::snprintf(text, sizeof text, "%d/%02u/%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

std::string CompactDate(Day day) {
    const auto ymd = Ymd(day);
    char text[32];
    // The year is cut to two digits, e.g. 2025 gives 25, so 2025-07-31 gives "250731".
    std::snprintf(text, sizeof text, "%02d%02u%02u", static_cast<int>(ymd.year()) % 100,
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

void PageWriter::PadTo(size_t index) {
    // Adds one filler line at a time until the count reaches index; when the page already has
    // index lines or more, nothing is added.
    while (lines_ < index) {
        Line("<div class=\"sp\"></div>");
    }
}

}  // namespace zelvo::sample

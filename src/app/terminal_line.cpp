/*
 * Measures and trims UTF-8 text by terminal columns and builds the one-line progress display.
 * Decode walks the text one code point at a time, Columns gives each code point 0, 1 or 2 columns
 * from fixed ranges, and DisplayWidth and FitToWidth add those widths up. ComposeTerminalLine
 * builds a bar and its trailing pieces, drops pieces and narrows the bar until they fit, and
 * passes the result through FitToWidth as a final limit. No state is kept between calls.
 */
#include "app/terminal_line.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/terminal_texts.h"
#include "platform/console.h"

namespace zelvo {
namespace {

// The code point at `at` and its length in bytes (a broken sequence counts
// as one byte of width 1).
char32_t Decode(std::string_view s, size_t at, size_t& length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char first = byte(at);
    // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4; a stray continuation byte or 0xF8 and above gives 0.
    size_t n = first < 0x80           ? 1
               : (first >> 5) == 0x6  ? 2
               : (first >> 4) == 0xE  ? 3
               : (first >> 3) == 0x1E ? 4
                                      : 0;
    // A sequence cut off by the end of the text, or a bad lead byte, advances only one byte, so
    // the next call starts again on the following byte.
    if (n == 0 || at + n > s.size()) {
        length = 1;
        return 0xFFFD;
    }
    // 0x7F >> n keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3 and 0x07 for 4.
    char32_t c = n == 1 ? first : first & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        // Every following byte must be 10xxxxxx; otherwise the whole sequence counts as one bad
        // byte, and U+FFFD falls in none of the ranges below, so it is 1 column wide.
        if ((byte(at + i) & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    length = n;
    return c;
}

int Columns(char32_t c) {
    // Controls (C0, DEL and C1) take no column.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
    if ((c >= 0x300 && c <= 0x36F) || (c >= 0x3099 && c <= 0x309A) || c == 0x200B ||
        (c >= 0xFE00 && c <= 0xFE0F)) {
        return 0;
    }
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                      (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                      (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
    // Signs that a terminal set for East Asian text shows wide and others
    // narrow: counted wide, so that the line never wraps on either.
    const bool ambiguous = c == 0xA7 || c == 0xB0 || c == 0xB1 || c == 0xD7 || c == 0xF7 ||
                           (c >= 0x2010 && c <= 0x203E) || (c >= 0x2190 && c <= 0x22FF) ||
                           (c >= 0x2460 && c <= 0x26FF);
    // Example: U+3042 falls in 0x3041–0x33FF and gives 2, and 'a' gives 1. U+2026, the ellipsis
    // used below, falls in the ambiguous range 0x2010–0x203E, so it counts as 2.
    return wide || ambiguous ? 2 : 1;
}

constexpr std::string_view kEllipsis = "…";

}  // namespace

int DisplayWidth(std::string_view utf8) {
    int width = 0;
    for (size_t at = 0; at < utf8.size();) {
        size_t length = 1;
        width += Columns(Decode(utf8, at, length));
        at += length;
    }
    return width;
}

std::string FitToWidth(std::string_view utf8, int columns) {
    // Text that already fits comes back whole, even when columns is 0 or negative and the text is
    // empty or zero-width.
    if (DisplayWidth(utf8) <= columns) return std::string(utf8);
    if (columns <= 0) return {};
    // room is the width left for text before the 2-column ellipsis. Example: "abcdef" with 5
    // columns gives room 3, so the result is "abc…", 5 columns wide.
    const int room = columns - DisplayWidth(kEllipsis);
    std::string out;
    int width = 0;
    for (size_t at = 0; at < utf8.size();) {
        size_t length = 1;
        const int w = Columns(Decode(utf8, at, length));
        // Characters are copied whole and stop at the first one that would overflow, so a wide
        // character is never split.
        if (width + w > room) break;
        out.append(utf8.substr(at, length));
        width += w;
        at += length;
    }
    // When room is negative (columns is 1), the loop copies nothing and no ellipsis is added,
    // because it would not fit.
    return room >= 0 ? out + std::string(kEllipsis) : out;
}

int TerminalColumns(std::FILE* stream, int fallback) {
    return platform::TerminalColumns(stream).value_or(fallback);
}

std::string ClockText(long long milliseconds) {
    // The time is rounded to the nearest second: 1499 ms gives "0:01" and 1500 ms gives "0:02".
    // Negative times show as 0:00.
    const long long seconds = std::max(0LL, (milliseconds + 500) / 1000);
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    }
    return text;
}

std::string ComposeTerminalLine(const ProgressFigures& f, int columns) {
    // The last column is left free. A width of 1 or less still yields a room of 1.
    const int room = std::max(columns - 1, 1);
    const double fraction = std::clamp(f.fraction, 0.0, 1.0);
    const std::string counts = std::to_string(f.done) + "/" + std::to_string(f.total);
    // The percent is floored, so it reads 100% only when the fraction is exactly 1.
    const std::string percent = std::to_string(static_cast<int>(std::floor(fraction * 100))) + "%";
    const std::string taken = Say(Msg::kTimeTaken, {ClockText(f.elapsed_ms)});
    const std::string left =
        Say(Msg::kTimeLeft, {f.left_ms < 0 ? std::string("--:--") : ClockText(f.left_ms)});

    const auto bar = [fraction](int inner) {
        // The fraction was clamped to 0–1, so filled is between 0 and inner. Example: 0.3 of 19
        // gives 5 '#' and 14 '-'.
        const int filled = static_cast<int>(std::floor(fraction * inner));
        return "[" + std::string(static_cast<size_t>(filled), '#') +
               std::string(static_cast<size_t>(inner - filled), '-') + "]";
    };
    // The pieces after the bar, the most needed first; dropped from the end.
    std::vector<std::string> pieces = {counts, percent, left, taken};
    const auto width_of = [](const std::vector<std::string>& list) {
        int width = 0;
        // Each piece costs its width plus the space that goes before it.
        for (const std::string& piece : list) width += 1 + DisplayWidth(piece);
        return width;
    };
    constexpr int kWidestBar = 30;
    constexpr int kNarrowestBar = 8;
    constexpr int kShortestWhat = 8;  // shorter than this, the search is left out
    while (pieces.size() > 2 && 2 + kNarrowestBar + width_of(pieces) > room) pieces.pop_back();
    // The most-needed order is only for dropping. When both times are kept, they show taken, then
    // left.
    if (pieces.size() == 4) std::swap(pieces[2], pieces[3]);  // shown: taken, then left
    const int after_bar = width_of(pieces);
    const int spare = room - after_bar - 2;  // the bar's brackets
    // Example: 80 columns give room 79, and the pieces "12/40", "30%", "2:10 taken" and "1:05
    // left" take 31. So spare is 46 and the bar is 79/4 = 19 wide inside.
    int inner = std::clamp(room / 4, kNarrowestBar, kWidestBar);
    // A very narrow terminal can push the bar below 8, down to one cell.
    if (inner > spare) inner = std::max(spare, 1);
    std::string line = bar(inner);
    for (const std::string& piece : pieces) line += " " + piece;
    // The 1 is the space before the search text. In the 80-column example the line is 52 wide,
    // leaving 26 for it.
    const int what_room = room - DisplayWidth(line) - 1;
    if (!f.what.empty() && what_room >= kShortestWhat) line += " " + FitToWidth(f.what, what_room);
    // The final cut catches lines that are still too wide, such as a bar of one cell with counts
    // and percent on a tiny terminal.
    return FitToWidth(line, room);
}

}  // namespace zelvo

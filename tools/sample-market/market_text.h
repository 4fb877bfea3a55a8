// Small text helpers shared by the page renderers.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zelvo::sample {

using Day = std::chrono::sys_days;

// "1,234,567"
std::string WithThousands(long long value);

// & " ' < > as character references, for text inside markup.
std::string EscapeHtml(std::string_view text);

// "2025年07月31日"
std::string KanjiDate(Day day);
// "2012/05/10"
std::string SlashDate(Day day);
// "250731": the listing-date piece of a picture address.
std::string CompactDate(Day day);

// Appends lines, each ended by CR LF, and counts them.
class PageWriter {
public:
    explicit PageWriter(size_t reserve = 0) { page_.reserve(reserve); }
    void Line(std::string_view line) {
        page_.append(line).append("\r\n");
        ++lines_;
    }
    // Appends a block of whole lines (each ended by CR LF) counted beforehand.
    void Block(std::string_view lines, size_t count) {
        page_.append(lines);
        lines_ += count;
    }
    // Filler lines until `index` is the next line's index.
    void PadTo(size_t index);
    size_t Lines() const { return lines_; }
    std::string Take() { return std::move(page_); }

private:
    std::string page_;
    size_t lines_ = 0;
};

}  // namespace zelvo::sample

#include "text/cp932_search.h"

#include <charconv>
#include <climits>

#include "text/cp932_text.h"

namespace zelvo {
namespace {

constexpr unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// True iff the last character of `needle` is a lead byte alone. Found at a
// character boundary, such a needle covers half of the text's character there
// unless the text ends with the match; a match must not (its next "character"
// would then start on a trail byte).
bool EndsWithLoneLeadByte(std::string_view needle) {
    size_t i = 0;
    while (i + 1 < needle.size()) i += IsLeadByte(static_cast<unsigned char>(needle[i])) ? 2 : 1;
    return i + 1 == needle.size() && IsLeadByte(static_cast<unsigned char>(needle[i]));
}

// True iff `needle` matches `text` at `pos` (a character boundary), letters
// of single-byte characters compared without case.
bool MatchesNoCase(std::string_view text, size_t pos, std::string_view needle) {
    if (text.size() - pos < needle.size()) return false;
    size_t i = 0;
    while (i < needle.size()) {
        const auto n = static_cast<unsigned char>(needle[i]);
        const auto t = static_cast<unsigned char>(text[pos + i]);
        if (IsLeadByte(n) && i + 1 < needle.size()) {
            if (n != t || needle[i + 1] != text[pos + i + 1]) return false;
            i += 2;
        } else {
            if (FoldAscii(n) != FoldAscii(t)) return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

std::string_view TrimView(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    return text.substr(begin, end - begin);
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

size_t FindText(std::string_view text, std::string_view needle, size_t from) {
    if (from > text.size()) return std::string_view::npos;
    if (needle.empty()) return from;
    const bool half_at_end = EndsWithLoneLeadByte(needle);
    size_t boundary = from;
    size_t candidate = text.find(needle, from);
    while (candidate != std::string_view::npos) {
        // Walk character by character up to the candidate: it is a real match
        // only when a character starts there, and it covers whole characters.
        while (boundary < candidate) boundary += Cp932CharLength(text, boundary);
        if (boundary == candidate) {
            if (!half_at_end || candidate + needle.size() == text.size()) return candidate;
            boundary += Cp932CharLength(text, boundary);
        }
        candidate = text.find(needle, boundary);
    }
    return std::string_view::npos;
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    const bool half_at_end = EndsWithLoneLeadByte(from);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        if (MatchesNoCase(text, pos, from) && (!half_at_end || pos + from.size() == text.size())) {
            out.append(to);
            pos += from.size();
        } else {
            const size_t len = Cp932CharLength(text, pos);
            out.append(text.substr(pos, len));
            pos += len;
        }
    }
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(static_cast<unsigned char>(a[i])) !=
            FoldAscii(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string StripTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find('<', pos);
        if (open == std::string_view::npos) break;
        const size_t close = text.find('>', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text.substr(pos, open - pos));
        pos = close + 1;
    }
    out.append(text.substr(pos));
    return out;
}

void SplitText(std::string_view text, std::string_view separator,
               std::vector<std::string>& pieces) {
    if (text.empty()) return;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return;
    }
    size_t start = 0;
    while (start < text.size()) {
        const size_t found = FindText(text, separator, start);
        if (found == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return;
        }
        if (found > start) pieces.emplace_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

int ToIntOr(std::string_view text, int fallback) {
    if (text.empty()) return fallback;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (*first == '-' && first + 1 == last) return fallback;
    int value = 0;
    auto [end, ec] = std::from_chars(first, last, value, 10);
    if (ec != std::errc() || end != last) return fallback;
    return value;
}

int ToIntClampedOr(std::string_view text, int fallback) {
    if (text.empty()) return fallback;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    int value = 0;
    auto [end, ec] = std::from_chars(first, last, value, 10);
    // Out of range still means the whole text was matched as a number.
    if (end != last) return fallback;
    if (ec == std::errc::result_out_of_range) return *first == '-' ? INT_MIN : INT_MAX;
    if (ec != std::errc()) return fallback;
    return value;
}

}  // namespace zelvo

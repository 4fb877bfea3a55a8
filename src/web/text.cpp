#include "web/text.h"

#include <errno.h>
#include <iconv.h>

#include <charconv>
#include <climits>

namespace zelvo {
namespace {

// One iconv descriptor per thread and direction, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; on a sequence it cannot convert, appends "?" and skips
    // the bytes that `skip` says the bad sequence spans.
    template <typename SkipFn>
    std::string Run(std::string_view in, SkipFn skip) {
        std::string out;
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::string(in);
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.data());
        size_t src_left = in.size();
        size_t used = 0;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (src_left > 0) {
            char* dst = out.data() + used;
            size_t dst_left = out.size() - used;
            size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
            used = out.size() - dst_left;
            if (rc != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ (invalid or unmappable) or EINVAL (cut off at the end).
            if (out.size() - used < 1) out.resize(out.size() * 2);
            out[used++] = '?';
            size_t n = skip(std::string_view(src, src_left));
            src += n;
            src_left -= n;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t cd_;
};

// Length of the UTF-8 sequence at the start of `s` that becomes one "?": a
// whole well-formed character (one CP932 cannot hold), or the lead byte with
// the continuation bytes that follow it for an invalid one; at least 1.
size_t Utf8BadSequenceLength(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    size_t expected = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        expected = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        expected = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        expected = 4;
    }
    size_t n = 1;
    while (n < expected && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    return n;
}

// A bad CP932 sequence: a lead byte with its trail byte, or a single byte.
size_t Cp932BadSequenceLength(std::string_view s) {
    return (IsLeadByte(static_cast<unsigned char>(s[0])) && s.size() >= 2) ? 2 : 1;
}

bool IsAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

constexpr unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Byte length of the CP932 character starting at `pos`.
inline size_t CharLength(std::string_view text, size_t pos) {
    return (IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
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

// The C library's converter drops the tag characters U+E0000 to U+E007F
// (UTF-8 F3 A0 80 xx and F3 A0 81 xx) without a word; each becomes "?" here,
// as every other character that CP932 cannot hold does.
std::string TagCharactersMarked(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8.substr(i, 2) == "\xF3\xA0" && i + 3 < utf8.size() &&
            (utf8[i + 2] == '\x80' || utf8[i + 2] == '\x81') &&
            (static_cast<unsigned char>(utf8[i + 3]) & 0xC0) == 0x80) {
            out.push_back('?');
            i += 3;
        } else {
            out.push_back(utf8[i]);
        }
    }
    return out;
}

}  // namespace

std::string Utf8ToCp932(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    thread_local Converter converter("CP932", "UTF-8");
    if (utf8.find("\xF3\xA0") != std::string_view::npos) {
        return converter.Run(TagCharactersMarked(utf8), Utf8BadSequenceLength);
    }
    return converter.Run(utf8, Utf8BadSequenceLength);
}

std::string Cp932ToUtf8(std::string_view cp932) {
    if (IsAscii(cp932)) return std::string(cp932);
    thread_local Converter converter("UTF-8", "CP932");
    return converter.Run(cp932, Cp932BadSequenceLength);
}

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
        while (boundary < candidate) boundary += CharLength(text, boundary);
        if (boundary == candidate) {
            if (!half_at_end || candidate + needle.size() == text.size()) return candidate;
            boundary += CharLength(text, boundary);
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
            const size_t len = CharLength(text, pos);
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

std::string ConvertedLine(std::string_view raw_line) {
    return Utf8ToCp932(TrimView(raw_line));
}

std::string CleanLineText(std::string_view raw_line) {
    return Trim(StripTags(ConvertedLine(raw_line)));
}

bool LineHeadIs(std::string_view line, std::string_view head) {
    const std::string_view trimmed = TrimView(line);
    return trimmed.size() >= head.size() && trimmed.substr(0, head.size()) == head;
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

#include "web/text.h"

#include <charconv>
#include <climits>

#include "platform/cp932_converter.h"

namespace zelvo {
namespace {

// The system's converter, one per thread and direction, with the bad
// sequences replaced as `skip` says.
class Converter {
public:
    explicit Converter(platform::Cp932Converter::Direction direction) : converter_(direction) {}

    // Converts `in` and appends it to `out`; on a sequence it cannot convert,
    // `skip(rest, replacement)` says how many bytes the bad sequence spans and
    // sets what stands for it.
    template <typename SkipFn>
    void Run(std::string_view in, SkipFn skip, std::string& out) {
        if (!converter_.Ready()) {
            out.append(in);
            return;
        }
        out.reserve(out.size() + in.size() * 2);
        std::string replacement;
        while (!in.empty()) {
            in.remove_prefix(converter_.Convert(in, out));
            if (in.empty()) break;
            replacement = "?";
            const size_t n = skip(in, replacement);
            out.append(replacement);
            in.remove_prefix(n);
        }
    }

private:
    platform::Cp932Converter converter_;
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

// The code point of the well-formed UTF-8 character at the start of `s` and
// its length; length 0 when the bytes there are not one (overlong forms and
// surrogates included).
struct Utf8Char {
    char32_t code_point = 0;
    size_t length = 0;
};
Utf8Char DecodeUtf8(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    size_t length = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (lead < 0x80) return {lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (s.size() < length) return {};
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if ((byte & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (byte & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, length};
}

// The user-defined area: lead bytes 0xF0-0xF9, trail bytes 0x40-0x7E and
// 0x80-0xFC, 188 a lead byte; private-use characters U+E000-U+E757 in order.
constexpr int kTrailsPerLead = 188;
constexpr int kUserDefinedCodes = 10 * kTrailsPerLead;
constexpr char32_t kFirstPrivateUse = 0xE000;

constexpr std::uint16_t UserDefinedCode(int index) {
    const int trail = index % kTrailsPerLead;
    return static_cast<std::uint16_t>((0xF0 + index / kTrailsPerLead) << 8 |
                                      (trail < 63 ? 0x40 + trail : 0x80 + trail - 63));
}

// The index of a user-defined code, or -1 for any other code.
int UserDefinedIndex(unsigned char lead, unsigned char trail) {
    if (lead < 0xF0 || lead > 0xF9 || trail < 0x40 || trail == 0x7F || trail > 0xFC) return -1;
    return (lead - 0xF0) * kTrailsPerLead + (trail < 0x7F ? trail - 0x40 : trail - 0x80 + 63);
}

// The UTF-8 form of a character from U+0800 to U+FFFF (three bytes).
std::string EncodeUtf8ThreeBytes(char32_t cp) {
    return {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
}

// Characters that CP932 converts, but into the code of another character, so
// that they would not come back as they were (U+301C becomes the code of
// U+FF5E), and the private-use characters that take user-defined codes.
bool TakesUserDefinedCode(char32_t cp) {
    switch (cp) {
        case 0x00A2:  // cent sign
        case 0x00A3:  // pound sign
        case 0x00A5:  // yen sign: 0x5C
        case 0x00AC:  // not sign
        case 0x2014:  // em dash
        case 0x2016:  // double vertical line
        case 0x203E:  // overline: 0x7E
        case 0x2212:  // minus sign
        case 0x301C:  // wave dash
            return true;
        default:
            // Tag characters too: the C library's converter drops them without a word.
            return (cp >= kFirstPrivateUse && cp < kFirstPrivateUse + kUserDefinedCodes) ||
                   (cp >= 0xE0000 && cp <= 0xE007F);
    }
}

thread_local UserDefinedCodes* current_codes = nullptr;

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

void AppendCode(std::string& out, std::uint16_t code) {
    if (code == 0) {
        out.push_back('?');
    } else {
        out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
    }
}

// Utf8ToCp932 through `codes`: the characters that take a user-defined code
// are cut out before the converter sees them, the ones it cannot convert are caught
// where it stops.
std::string Utf8ToCp932Keeping(std::string_view utf8, UserDefinedCodes& codes,
                               Converter& converter) {
    const auto skip = [&codes](std::string_view rest, std::string& replacement) {
        const Utf8Char c = DecodeUtf8(rest);
        if (c.length == 0) return Utf8BadSequenceLength(rest);
        replacement.clear();
        AppendCode(replacement, codes.CodeOf(rest.substr(0, c.length)));
        return c.length;
    };
    std::string out;
    out.reserve(utf8.size());
    size_t segment = 0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        const Utf8Char c = DecodeUtf8(utf8.substr(pos));
        if (c.length == 0) {
            ++pos;  // the converter deals with it
            continue;
        }
        if (TakesUserDefinedCode(c.code_point)) {
            converter.Run(utf8.substr(segment, pos - segment), skip, out);
            AppendCode(out, codes.CodeOf(utf8.substr(pos, c.length)));
            segment = pos + c.length;
        }
        pos += c.length;
    }
    converter.Run(utf8.substr(segment), skip, out);
    return out;
}

// Cp932ToUtf8 through `codes`: the codes it gave go back to their characters.
std::string Cp932ToUtf8Keeping(std::string_view cp932, const UserDefinedCodes& codes,
                               Converter& converter) {
    const auto skip = [](std::string_view rest, std::string&) {
        return Cp932BadSequenceLength(rest);
    };
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    size_t segment = 0;
    size_t pos = 0;
    while (pos < cp932.size()) {
        const size_t length = CharLength(cp932, pos);
        if (length == 2) {
            const auto lead = static_cast<unsigned char>(cp932[pos]);
            const auto trail = static_cast<unsigned char>(cp932[pos + 1]);
            const std::string* character =
                UserDefinedIndex(lead, trail) >= 0
                    ? codes.CharacterOf(static_cast<std::uint16_t>(lead << 8 | trail))
                    : nullptr;
            if (character) {
                converter.Run(cp932.substr(segment, pos - segment), skip, out);
                out.append(*character);
                segment = pos + 2;
            }
        }
        pos += length;
    }
    converter.Run(cp932.substr(segment), skip, out);
    return out;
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
    thread_local Converter converter(platform::Cp932Converter::Direction::kUtf8ToCp932);
    if (current_codes) return Utf8ToCp932Keeping(utf8, *current_codes, converter);
    std::string out;
    std::string marked;
    if (utf8.find("\xF3\xA0") != std::string_view::npos) {
        marked = TagCharactersMarked(utf8);
        utf8 = marked;
    }
    converter.Run(
        utf8, [](std::string_view rest, std::string&) { return Utf8BadSequenceLength(rest); }, out);
    return out;
}

std::string Cp932ToUtf8(std::string_view cp932) {
    if (IsAscii(cp932)) return std::string(cp932);
    thread_local Converter converter(platform::Cp932Converter::Direction::kCp932ToUtf8);
    if (current_codes) return Cp932ToUtf8Keeping(cp932, *current_codes, converter);
    std::string out;
    converter.Run(
        cp932, [](std::string_view rest, std::string&) { return Cp932BadSequenceLength(rest); },
        out);
    return out;
}

std::uint16_t UserDefinedCodes::CodeOf(std::string_view utf8) {
    const auto found = codes_.find(std::string(utf8));
    if (found != codes_.end()) return found->second;
    const Utf8Char c = DecodeUtf8(utf8);
    if (c.code_point >= kFirstPrivateUse && c.code_point < kFirstPrivateUse + kUserDefinedCodes) {
        const std::uint16_t own =
            UserDefinedCode(static_cast<int>(c.code_point - kFirstPrivateUse));
        if (!characters_.count(own)) return Claim(own, utf8);
    }
    while (next_from_top_ < kUserDefinedCodes) {
        const std::uint16_t code = UserDefinedCode(kUserDefinedCodes - 1 - next_from_top_++);
        if (!characters_.count(code)) return Claim(code, utf8);
    }
    return 0;
}

const std::string* UserDefinedCodes::CharacterOf(std::uint16_t code) const {
    const auto found = characters_.find(code);
    return found == characters_.end() ? nullptr : &found->second;
}

void UserDefinedCodes::ReserveCodesIn(std::string_view text) {
    for (size_t pos = 0; pos < text.size(); pos += CharLength(text, pos)) {
        if (CharLength(text, pos) != 2) continue;
        const auto lead = static_cast<unsigned char>(text[pos]);
        const auto trail = static_cast<unsigned char>(text[pos + 1]);
        const int index = UserDefinedIndex(lead, trail);
        const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
        if (index < 0 || characters_.count(code)) continue;
        const std::string own =
            EncodeUtf8ThreeBytes(kFirstPrivateUse + static_cast<char32_t>(index));
        if (!codes_.count(own)) Claim(code, own);
    }
}

std::uint16_t UserDefinedCodes::Claim(std::uint16_t code, std::string_view utf8) {
    codes_.emplace(std::string(utf8), code);
    characters_.emplace(code, std::string(utf8));
    return code;
}

UserDefinedCodes::Scope::Scope(UserDefinedCodes& codes) : previous_(current_codes) {
    current_codes = &codes;
}

UserDefinedCodes::Scope::~Scope() {
    current_codes = previous_;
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

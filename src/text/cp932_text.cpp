#include "text/cp932_text.h"

#include "platform/cp932_converter.h"
#include "text/user_defined_codes.h"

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

bool IsAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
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
        if (UserDefinedCodes::TakesCode(c.code_point)) {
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
        const size_t length = Cp932CharLength(cp932, pos);
        if (length == 2) {
            const auto lead = static_cast<unsigned char>(cp932[pos]);
            const auto trail = static_cast<unsigned char>(cp932[pos + 1]);
            const std::string* character =
                UserDefinedCodes::IsCode(lead, trail)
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

std::string Utf8ToCp932(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    thread_local Converter converter(platform::Cp932Converter::Direction::kUtf8ToCp932);
    if (UserDefinedCodes* codes = UserDefinedCodes::Current()) {
        return Utf8ToCp932Keeping(utf8, *codes, converter);
    }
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
    if (const UserDefinedCodes* codes = UserDefinedCodes::Current()) {
        return Cp932ToUtf8Keeping(cp932, *codes, converter);
    }
    std::string out;
    converter.Run(
        cp932, [](std::string_view rest, std::string&) { return Cp932BadSequenceLength(rest); },
        out);
    return out;
}

}  // namespace zelvo

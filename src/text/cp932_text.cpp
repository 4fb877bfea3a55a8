#include "text/cp932_text.h"

#include "text/cp932_codes.h"
#include "text/user_defined_codes.h"

namespace zelvo {
namespace {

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

// Appends a code that UserDefinedCodes gave, or "?" for none (the area was full).
void AppendGivenCode(std::string& out, std::uint16_t code) {
    if (code == 0) {
        out.push_back('?');
    } else {
        out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
    }
}

// Appends CP932 `code` (from cp932_codes::CodeOf): one byte or two.
void AppendCp932(std::string& out, std::uint16_t code) {
    if (code >= 0x100) out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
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
    // With a table, the characters that would not come back as they were take
    // a user-defined code: those CP932 folds into another and the private-use
    // ones before the lookup, those it cannot hold after it.
    UserDefinedCodes* codes = UserDefinedCodes::Current();
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            out.push_back(utf8[pos++]);
            continue;
        }
        const std::string_view rest = utf8.substr(pos);
        const Utf8Char c = DecodeUtf8(rest);
        if (c.length == 0) {
            out.push_back('?');
            pos += Utf8BadSequenceLength(rest);
            continue;
        }
        const std::uint16_t code = codes && UserDefinedCodes::TakesCode(c.code_point)
                                       ? cp932_codes::kNoCode
                                       : cp932_codes::CodeOf(c.code_point);
        if (code != cp932_codes::kNoCode) {
            AppendCp932(out, code);
        } else if (codes) {
            AppendGivenCode(out, codes->CodeOf(rest.substr(0, c.length)));
        } else {
            out.push_back('?');
        }
        pos += c.length;
    }
    return out;
}

std::string Cp932ToUtf8(std::string_view cp932) {
    if (IsAscii(cp932)) return std::string(cp932);
    // With a table, the codes it gave go back to their characters.
    const UserDefinedCodes* codes = UserDefinedCodes::Current();
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    size_t pos = 0;
    while (pos < cp932.size()) {
        const auto byte = static_cast<unsigned char>(cp932[pos]);
        if (byte < 0x80) {
            out.push_back(cp932[pos++]);
            continue;
        }
        const size_t length = Cp932BadSequenceLength(cp932.substr(pos));
        char32_t cp = cp932_codes::kNoCharacter;
        if (length == 1) {
            // A single byte, or a lead byte cut off at the end (no character).
            if (!IsLeadByte(byte)) cp = cp932_codes::CharacterOf(byte);
        } else {
            const auto trail = static_cast<unsigned char>(cp932[pos + 1]);
            const std::string* character =
                codes && UserDefinedCodes::IsCode(byte, trail)
                    ? codes->CharacterOf(static_cast<std::uint16_t>(byte << 8 | trail))
                    : nullptr;
            if (character) {
                out.append(*character);
                pos += 2;
                continue;
            }
            cp = cp932_codes::CharacterOf(byte, trail);
        }
        if (cp == cp932_codes::kNoCharacter) {
            out.push_back('?');
        } else {
            AppendUtf8(out, cp);
        }
        pos += length;
    }
    return out;
}

}  // namespace zelvo

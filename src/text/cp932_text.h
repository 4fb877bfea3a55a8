// Conversion between CP932 (Shift-JIS) and UTF-8, and the shape of their
// characters. All functions may be called from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo {

// True iff `byte` starts a double-byte CP932 character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Byte length of the CP932 character at `pos` (< text.size()): 2 for a lead
// byte with a byte after it, 1 otherwise.
inline size_t Cp932CharLength(std::string_view text, size_t pos) {
    return (IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
}

// The code point of the well-formed UTF-8 character at the start of `s` and
// its length; length 0 when the bytes there are not one (overlong forms and
// surrogates included). REQUIRES: `s` is not empty.
struct Utf8Char {
    char32_t code_point = 0;
    size_t length = 0;
};
Utf8Char DecodeUtf8(std::string_view s);

// Converts UTF-8 to CP932. A character that CP932 cannot hold and an invalid
// UTF-8 sequence each become one "?" (but see UserDefinedCodes in
// text/user_defined_codes.h).
std::string Utf8ToCp932(std::string_view utf8);

// Converts CP932 to UTF-8. An invalid or unmapped byte sequence becomes one
// "?" (but see UserDefinedCodes in text/user_defined_codes.h).
std::string Cp932ToUtf8(std::string_view cp932);

// Converts a UTF-8 literal of the source to CP932 (for the program's own texts).
inline std::string Sjis(std::string_view utf8) {
    return Utf8ToCp932(utf8);
}

}  // namespace zelvo

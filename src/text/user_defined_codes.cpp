#include "text/user_defined_codes.h"

#include "text/cp932_text.h"

namespace zelvo {
namespace {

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
            return cp >= kFirstPrivateUse && cp < kFirstPrivateUse + kUserDefinedCodes;
    }
}

thread_local UserDefinedCodes* current_codes = nullptr;

}  // namespace

UserDefinedCodes* UserDefinedCodes::Current() {
    return current_codes;
}

bool UserDefinedCodes::TakesCode(char32_t code_point) {
    return TakesUserDefinedCode(code_point);
}

bool UserDefinedCodes::IsCode(unsigned char lead, unsigned char trail) {
    return UserDefinedIndex(lead, trail) >= 0;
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
    for (size_t pos = 0; pos < text.size(); pos += Cp932CharLength(text, pos)) {
        if (Cp932CharLength(text, pos) != 2) continue;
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

}  // namespace zelvo

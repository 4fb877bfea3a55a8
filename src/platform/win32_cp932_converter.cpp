// Temporary: the system's code page 932, one character at a time, until the
// converter of our own replaces it.
#include "platform/cp932_converter.h"
#include "platform/win32_system.h"

namespace zelvo::platform {

// The direction is stored in the state_ pointer itself as an integer, so nothing is allocated, the
// destructor has nothing to free, and Ready() always holds.
Cp932Converter::Cp932Converter(Direction direction)
    : state_(reinterpret_cast<void*>(static_cast<std::intptr_t>(direction))) {}

Cp932Converter::~Cp932Converter() = default;

bool Cp932Converter::Ready() const {
    return true;
}

namespace {

// The length of a UTF-8 sequence from its lead byte; 0 for continuation bytes, the overlong leads
// 0xC0 and 0xC1, and leads above 0xF4.
size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

size_t Cp932Converter::Convert(std::string_view in, std::string& out) {
    const auto direction =
        static_cast<Direction>(static_cast<int>(reinterpret_cast<std::intptr_t>(state_)));
    size_t at = 0;
    while (at < in.size()) {
        const auto lead = static_cast<unsigned char>(in[at]);
        wchar_t wide[2];
        if (direction == Direction::kCp932ToUtf8) {
            // A CP932 lead byte in 0x81-0x9F or 0xE0-0xFC starts a two-byte character, and every
            // other byte stands alone.
            const size_t length = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)
                                      ? 2 : 1;
            // A character cut off at the end of in stops the loop, leaving its bytes to the caller
            // through the returned count.
            if (at + length > in.size()) break;
            const int n = ::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, in.data() + at,
                                                static_cast<int>(length), wide, 2);
            if (n <= 0) break;
            char utf8[8];
            const int m = ::WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, 8, nullptr, nullptr);
            out.append(utf8, static_cast<size_t>(m));
            at += length;
        } else {
            const size_t length = Utf8Length(lead);
            if (length == 0 || at + length > in.size()) break;
            const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data() + at,
                                                static_cast<int>(length), wide, 2);
            // Invalid UTF-8, rejected through MB_ERR_INVALID_CHARS, stops the conversion at that
            // character.
            if (n <= 0) break;
            char cp932[4];
            BOOL lost = FALSE;
            const int m =
                ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, n, cp932, 4, nullptr, &lost);
            if (m <= 0 || lost) break;
            out.append(cp932, static_cast<size_t>(m));
            at += length;
        }
    }
    // The count of bytes consumed; for example "A" followed by a lone 0x82 returns 1.
    return at;
}

}  // namespace zelvo::platform

/*
 * Decodes CP932 by indexing the generated tables directly and encodes through an inverse table
 * over the whole BMP, built once on the first CodeOf call for a character of 0x80 or above.
 */
#include "text/cp932_codes.h"

#include <vector>

#include "text/cp932_codes_table.h"
#include "text/cp932_text.h"

namespace zelvo::cp932_codes {
namespace {

using namespace cp932_codes_table;

// The codes of the BMP's characters, the inverse of the decode tables with
// the exceptions laid over it; 0 for none. Made once, on first use.
std::vector<std::uint16_t> MakeEncodeTable() {
    std::vector<std::uint16_t> codes(0x10000, 0);
    for (int byte = 0x80; byte < 0x100; ++byte) {
        const std::uint16_t cp = kSingleBytes[byte - 0x80];
        // Keeps only the first code that decodes to a character, so single bytes win over
        // double-byte codes and lower codes over later duplicates.
        if (cp != 0 && codes[cp] == 0) codes[cp] = static_cast<std::uint16_t>(byte);
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::uint16_t cp =
                kDoubleBytes[LeadRow(static_cast<unsigned char>(lead)) * kTrailBytes + trail -
                             0x40];
            if (cp != 0 && codes[cp] == 0)
                codes[cp] = static_cast<std::uint16_t>(lead << 8 | trail);
        }
    }
    // Exceptions are laid over that first pick afterwards; an exception with code 0 clears the
    // entry, so CodeOf then answers kNoCode.
    for (size_t i = 0; i < kEncodeExceptionCount; ++i) {
        codes[kEncodeExceptions[i].code_point] = kEncodeExceptions[i].code;
    }
    return codes;
}

}  // namespace

char32_t CharacterOf(unsigned char byte) {
    if (byte < 0x80) return byte;
    const std::uint16_t cp = kSingleBytes[byte - 0x80];
    return cp == 0 ? kNoCharacter : cp;
}

char32_t CharacterOf(unsigned char lead, unsigned char trail) {
    // LeadRow's index assumes a trail byte of 0x40-0xFC, so any other trail is turned away before
    // the table is read.
    if (trail < 0x40 || trail > 0xFC) return kNoCharacter;
    const std::uint16_t cp = kDoubleBytes[LeadRow(lead) * kTrailBytes + trail - 0x40];
    return cp == 0 ? kNoCharacter : cp;
}

std::uint16_t CodeOf(char32_t code_point) {
    if (code_point < 0x80) return static_cast<std::uint16_t>(code_point);
    if (code_point > 0xFFFF) return kNoCode;
    // A function-local static is initialized only once, even when several threads call at the same
    // time.
    static const std::vector<std::uint16_t> codes = MakeEncodeTable();
    const std::uint16_t code = codes[code_point];
    return code == 0 ? kNoCode : code;
}

}  // namespace zelvo::cp932_codes

// The table behind text/cp932_codes.h, generated into cp932_codes_table.cpp
// by tools/cp932-table/regenerate. Only cp932_codes.cpp reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvo::cp932_codes_table {

// Lead bytes 0x81-0x9F and 0xE0-0xFC, each with the trail bytes 0x40-0xFC.
constexpr int kLeadBytes = 60;
constexpr int kTrailBytes = 0xFC - 0x40 + 1;

// The row of a lead byte in kDoubleBytes.
constexpr int LeadRow(unsigned char lead) {
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}

// The characters (code points) of the single bytes 0x80-0xFF; 0 for none.
extern const std::uint16_t kSingleBytes[128];
// The characters of the double-byte codes, LeadRow(lead) * kTrailBytes +
// trail - 0x40; 0 for none.
extern const std::uint16_t kDoubleBytes[kLeadBytes * kTrailBytes];

// Where the code of a character is not the first code, single bytes first,
// then the double-byte codes in order, that decodes to it; code 0 for a
// character that has none. Sorted by code point.
struct EncodeException {
    std::uint16_t code_point;
    std::uint16_t code;
};
extern const EncodeException kEncodeExceptions[];
extern const size_t kEncodeExceptionCount;

}  // namespace zelvo::cp932_codes_table

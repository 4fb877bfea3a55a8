// CP932's codes and their characters, from a table of the program's own
// (cp932_codes_table.cpp), so that every system converts to and from the same
// bytes. The table holds what the C library's "CP932" converter gives on
// Linux: CP932's one-way codes (U+301C, U+2212, U+00A5 and the others go to
// the codes of the characters they resemble), NEC's and IBM's extensions with
// their duplicates, the user-defined area 0xF040-0xF9FC as U+E000-U+E757, and
// no character for 0x80, 0xA0 and 0xFD-0xFF. All functions may be called from
// any thread.
#pragma once

#include <cstdint>

namespace zelvo::cp932_codes {

// What stands for "none" in both directions: U+FFFF is no character, and no
// code ends in the byte 0xFF.
constexpr char32_t kNoCharacter = 0xFFFF;
constexpr std::uint16_t kNoCode = 0xFFFF;

// The character of the single byte `byte` (no lead byte; ASCII is itself).
char32_t CharacterOf(unsigned char byte);

// The character of the double-byte code `lead` `trail` (`lead` a lead byte);
// kNoCharacter for an unassigned code and a trail byte outside 0x40-0xFC.
char32_t CharacterOf(unsigned char lead, unsigned char trail);

// The code of a character: below 0x100 one byte (ASCII is itself), else
// lead byte * 256 + trail byte; kNoCode when CP932 cannot hold it.
std::uint16_t CodeOf(char32_t code_point);

}  // namespace zelvo::cp932_codes

// SHA-256 of a byte string, for names that must stay apart whatever the page
// sends (the picture names of long item IDs). Self-contained, so that the
// programs need no cryptographic library of their own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelvo {

std::array<std::uint8_t, 32> Sha256(std::string_view bytes);

// The digest's first `bytes` bytes (at most 32) in lower-case hex.
std::string Sha256Hex(std::string_view text, size_t bytes = 32);

}  // namespace zelvo

// What the program knows of the marketplace's addresses.
#pragma once

#include <string>
#include <string_view>

namespace zelvo {

inline constexpr std::string_view kDefaultBaseAddress = "https://www.zelvo.com/";

// The base address with a trailing "/" added when it lacks one.
std::string NormaliseBaseAddress(std::string_view base);

// base + "item/" + item ID + "/"
std::string ItemPageAddress(std::string_view base, std::string_view item_id);

}  // namespace zelvo

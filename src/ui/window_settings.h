// The window's share of the settings file db/zlv.ini (no Qt here): its
// section and how a text is stored. Where the file is and its [Market]
// section belong to every program (settings/program_folder.h, settings/market_settings.h).
#pragma once

#include <string>
#include <string_view>

#include "settings/market_settings.h"
#include "settings/program_folder.h"

namespace zelvo {

// The section the window's inputs are kept in.
inline constexpr std::string_view kConfigSection = "Config";

// A control's UTF-8 text as it is stored: trimmed of bytes <= 0x20 at both
// ends (not the ideographic space), converted to CP932. A line break or other
// control character inside becomes a blank, so a value can never end its line
// early and add keys or sections of its own.
std::string SettingsText(std::string_view utf8);

}  // namespace zelvo

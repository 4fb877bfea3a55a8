// The window's share of the settings file db/zlv.ini (no Qt here): where it
// is, how a text is stored, and the [Market] section the window reads for
// jobs and harvests but never writes.
#pragma once

#include <string>
#include <string_view>

namespace zelvo {

// The section the window's inputs are kept in.
inline constexpr std::string_view kConfigSection = "Config";

// program_folder (ending in "/") + "db/zlv.ini".
std::string SettingsFile(std::string_view program_folder);

// A control's UTF-8 text as it is stored: trimmed of bytes <= 0x20 at both
// ends (not the ideographic space), converted to CP932. A line break or other
// control character inside becomes a blank, so a value can never end its line
// early and add keys or sections of its own.
std::string SettingsText(std::string_view utf8);

struct MarketSettings {
    std::string base_address;       // ends in "/"; the built-in address when not set
    std::string ca_file;            // an extra PEM bundle to trust; empty for none
    int request_interval_ms = 300;  // the pause after each page of a job
};

// The longest pause after a page that RequestInterval may ask for.
inline constexpr int kMaxRequestIntervalMs = 60000;

// [Market] BaseAddress, CaFile and RequestInterval (milliseconds, 0 to
// kMaxRequestIntervalMs; anything else keeps 300) of the program folder's
// settings file.
MarketSettings ReadMarketSettings(std::string_view program_folder);

}  // namespace zelvo

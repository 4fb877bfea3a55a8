// The [Market] section of the settings file: where the programs reach the
// marketplace. Every program reads it here; nothing writes it. A command-line
// option overrides the file's value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

class IniFile;

inline constexpr std::string_view kMarketSection = "Market";

// The pause after each page of a job when the settings name none.
inline constexpr int kDefaultRequestIntervalMs = 300;
// The longest pause after a page that RequestInterval may ask for.
inline constexpr int kMaxRequestIntervalMs = 60000;
// How long a job waits for a marketplace that stopped answering.
inline constexpr int kDefaultOutageWaitSeconds = 1800;

struct MarketSettings {
    std::string base_address;  // ends in "/"; the built-in address when not set
    std::string ca_file;       // an extra PEM bundle to trust (UTF-8 path); empty for none
    int request_interval_ms = kDefaultRequestIntervalMs;  // the pause after each page
    int outage_wait_seconds = kDefaultOutageWaitSeconds;  // the wait through an outage
};

// Values given on a command line, UTF-8; each one that is set wins over the file.
struct MarketOverrides {
    std::optional<std::string> base_address;
    std::optional<std::string> ca_file;
    std::optional<int> request_interval_ms;
    std::optional<int> outage_wait_seconds;
};

// BaseAddress (built-in when missing or empty; a "/" added when it lacks
// one), CaFile (CP932 in the file, handed to the file system as UTF-8) and
// RequestInterval (milliseconds, 0 to kMaxRequestIntervalMs; anything else
// keeps the default) and OutageWait (seconds, 0 or more).
MarketSettings MarketSettingsFrom(const IniFile& settings, const MarketOverrides& overrides = {});

// The same, from the settings file of the program folder (ending in "/"); a
// missing or unreadable file gives the defaults.
MarketSettings ReadMarketSettings(std::string_view program_folder,
                                  const MarketOverrides& overrides = {});

}  // namespace zelvo

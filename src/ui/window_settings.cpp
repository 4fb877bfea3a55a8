#include "ui/window_settings.h"

#include "web/ini_file.h"
#include "web/marketplace.h"
#include "web/text.h"

namespace zelvo {

std::string SettingsFile(std::string_view program_folder) {
    return std::string(program_folder) + "db/zlv.ini";
}

std::string SettingsText(std::string_view utf8) {
    std::string text = Trim(utf8);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return Utf8ToCp932(text);
}

MarketSettings ReadMarketSettings(std::string_view program_folder) {
    IniFile ini;
    ini.Load(SettingsFile(program_folder));
    std::string base = ini.GetOr("Market", "BaseAddress", "");
    if (base.empty()) base = kDefaultBaseAddress;
    MarketSettings market;
    market.base_address = NormaliseBaseAddress(base);
    // The file is CP932; a path is handed to the file system as UTF-8.
    market.ca_file = Cp932ToUtf8(ini.GetOr("Market", "CaFile", ""));
    const int interval = ini.GetInt("Market", "RequestInterval", market.request_interval_ms);
    if (interval >= 0 && interval <= kMaxRequestIntervalMs) market.request_interval_ms = interval;
    return market;
}

}  // namespace zelvo

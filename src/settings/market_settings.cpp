/*
 * Builds the marketplace settings from the market section of an IniFile, taking each value from
 * the overrides when one is given. ReadMarketSettings loads the settings file from the program
 * folder first.
 */
#include "settings/market_settings.h"

#include "settings/ini_file.h"
#include "settings/program_folder.h"
#include "text/cp932_text.h"
#include "web/marketplace.h"

namespace zelvo {
namespace {

bool ValidInterval(int ms) {
    return ms >= 0 && ms <= kMaxRequestIntervalMs;
}

}  // namespace

MarketSettings MarketSettingsFrom(const IniFile& settings, const MarketOverrides& overrides) {
    MarketSettings market;
    std::string base =
        overrides.base_address.value_or(settings.GetOr(kMarketSection, "BaseAddress", ""));
    // An empty value, whether from the file or from an override, falls back to the default
    // address.
    if (base.empty()) base = kDefaultBaseAddress;
    market.base_address = NormaliseBaseAddress(base);

    // An override is taken as given, while the file's value is CP932 and is converted.
    market.ca_file = overrides.ca_file ? *overrides.ca_file
                                       : Cp932ToUtf8(settings.GetOr(kMarketSection, "CaFile", ""));

    const int interval =
        settings.GetInt(kMarketSection, "RequestInterval", kDefaultRequestIntervalMs);
    // An out-of-range value keeps the MarketSettings default, and an invalid override leaves the
    // file's value in place.
    if (ValidInterval(interval)) market.request_interval_ms = interval;
    if (overrides.request_interval_ms && ValidInterval(*overrides.request_interval_ms)) {
        market.request_interval_ms = *overrides.request_interval_ms;
    }

    // Here the override replaces the file's value before the check, so a negative override keeps
    // the struct default rather than the file's value.
    const int wait = overrides.outage_wait_seconds.value_or(
        settings.GetInt(kMarketSection, "OutageWait", kDefaultOutageWaitSeconds));
    if (wait >= 0) market.outage_wait_seconds = wait;
    return market;
}

MarketSettings ReadMarketSettings(std::string_view program_folder,
                                  const MarketOverrides& overrides) {
    IniFile settings;
    // Load's result is ignored: a missing file leaves no content, so every value falls to its
    // override or default.
    settings.Load(SettingsFile(program_folder));
    return MarketSettingsFrom(settings, overrides);
}

}  // namespace zelvo

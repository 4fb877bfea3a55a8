// What every request to the running marketplace gets: counted for the
// outage, then an injected failure (--fail) or the page.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>
#include <vector>

#include "sample-market/market_site.h"
#include "sample-market/outage.h"

namespace zelvo::sample {

// Faults for tests: requests whose target starts with the prefix get the status.
struct Failure {
    std::string prefix;
    int status = 503;
};

// An injected failure or the page.
Answer Serve(const MarketSite& site, const std::vector<Failure>& failures, std::string_view target);

// Every request: counted for the outage (none: null), then an injected
// failure or the page. `site` and `failures` must outlive the handler.
httplib::Server::Handler Handler(const MarketSite& site, const std::vector<Failure>& failures,
                                 Outage* outage);

}  // namespace zelvo::sample

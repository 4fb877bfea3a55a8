/*
 * Answers a request target with the first injected failure whose prefix it starts with, or else
 * with the site's page. The httplib handler counts each request for the outage before answering,
 * so failed requests count too.
 */
#include "sample-market/market_answers.h"

#include <utility>

namespace zelvo::sample {

Answer Serve(const MarketSite& site, const std::vector<Failure>& failures,
             std::string_view target) {
    for (const Failure& failure : failures) {
        // A target shorter than the prefix comes back whole from substr and simply fails to match,
        // while an empty prefix matches every target.
        if (target.substr(0, failure.prefix.size()) == failure.prefix) {
            return {failure.status, "text/html", "<html><body>unavailable</body></html>\n"};
        }
    }
    return site.Get(target);
}

httplib::Server::Handler Handler(const MarketSite& site, const std::vector<Failure>& failures,
                                 Outage* outage) {
    return
        [&site, &failures, outage](const httplib::Request& request, httplib::Response& response) {
            if (outage != nullptr) outage->CountRequest();
            Answer answer = Serve(site, failures, request.target);
            response.status = answer.status;
            response.set_content(std::move(answer.body), answer.contentType.c_str());
        };
}

}  // namespace zelvo::sample

// Which page answers which request target: the whole sample marketplace as a
// pure function, served by a thin HTTP shell (sample_market_main.cpp).
#pragma once

#include <string>
#include <string_view>

#include "sample-market/market_catalogue.h"

namespace zelvo::sample {

struct Answer {
    int status = 200;
    std::string contentType;
    std::string body;
};

class MarketSite {
public:
    // `picture_origin`: "https://127.0.0.1:port", where the pictures are served.
    MarketSite(Market market, std::string picture_origin)
        : market_(std::move(market)), pictureOrigin_(std::move(picture_origin)) {}

    // The answer to a GET of `target` (path and query as the request line has them).
    Answer Get(std::string_view target) const;

    const Market& market() const { return market_; }

private:
    Market market_;
    std::string pictureOrigin_;
};

}  // namespace zelvo::sample

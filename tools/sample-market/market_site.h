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
    // `picture_origin`: "https://127.0.0.1:port", where the pages say the
    // pictures are. `picture_kilobytes`: the size of every picture (0: the
    // small files of PictureBytes).
    MarketSite(Market market, std::string picture_origin, int picture_kilobytes = 0)
        : market_(std::move(market)),
          pictureOrigin_(std::move(picture_origin)),
          pictureKilobytes_(picture_kilobytes) {}

    // The answer to a GET of `target` (path and query as the request line has them).
    Answer Get(std::string_view target) const;

    const Market& market() const { return market_; }
    // Serve the product pages and seller listings as redesigned (redesign.h).
    void SetRedesign(bool redesign) { redesign_ = redesign; }

private:
    Market market_;
    std::string pictureOrigin_;
    int pictureKilobytes_;
    bool redesign_ = false;
};

}  // namespace zelvo::sample

// A product's page, "item/" + ID + "/", laid out as the marketplace lays it
// out: one marker per line, each value on the line at the distance that the
// item page reader takes it from, the pictures as absolute https addresses
// whose date piece gives the listing date. Nothing after the comment heading
// is read.
#pragma once

#include <string>
#include <string_view>

#include "sample-market/market_catalogue.h"

namespace zelvo::sample {

std::string RenderProductPage(const Market& market, const Product& product,
                              std::string_view picture_origin);

}  // namespace zelvo::sample

// The hand-made part of the sample marketplace: its sellers, and a few
// products that show the awkward cases (a name with "&" and quotes, no brand,
// no sizes, no colour, a category without a third level, a wave dash).
#pragma once

#include <vector>

#include "sample-market/market_catalogue.h"

namespace zelvo::sample {

// Every product category, one per third-level row (placeholder rows included),
// in row order.
std::vector<ProductCategory> ProductCategories(const CategoryCatalogue& catalogue);

std::vector<Seller> MakeSellers();

// The first products of the catalogue; their IDs are left for the caller.
std::vector<Product> ShowcaseProducts(const std::vector<ProductCategory>& categories);

}  // namespace zelvo::sample

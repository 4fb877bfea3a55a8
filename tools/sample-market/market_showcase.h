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

// The seller (index into MakeSellers) of CharacterProducts and of no other product.
inline constexpr size_t kCharacterSeller = 6;

// The last products of the catalogue, all of brand "Lumen": names, colours,
// tags and sizes with characters that CP932 cannot hold (emoji, a heart, rare
// kanji) or folds into another (the wave dash U+301C, the minus sign U+2212).
std::vector<Product> CharacterProducts(const std::vector<ProductCategory>& categories);

}  // namespace zelvo::sample

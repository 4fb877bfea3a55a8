// The marketplace after a redesign (--redesign): a few markers of the product
// page and of the seller listings renamed, as a new page design renames its
// classes and addresses. The readers then find nothing there, which is what
// the page watch and zelvo-fetch --check-pages are tested against. Search
// result pages and category pages stay as they were, so a search still finds
// products whose pages then read empty.
#pragma once

#include <string>

namespace zelvo::sample {

// The product page: the name heading becomes an "<h2", the price and the
// seller's name take new classes.
std::string RedesignProductPage(std::string body);

// A seller's listing page: the entries take a new class, and the count link
// points at a new address.
std::string RedesignSellerPage(std::string body);

}  // namespace zelvo::sample

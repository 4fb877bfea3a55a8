#include "web/marketplace.h"

namespace zelvo {

std::string NormaliseBaseAddress(std::string_view base) {
    std::string out(base);
    if (out.empty() || out.back() != '/') out.push_back('/');
    return out;
}

std::string MarketplaceAddress(std::string_view base, std::string_view path) {
    std::string out(base);
    out.append(path);
    return out;
}

std::string SearchResultAddress(std::string_view base, std::string_view search_path) {
    return MarketplaceAddress(base, "r/").append(search_path);
}

std::string ItemPageAddress(std::string_view base, std::string_view item_id) {
    return MarketplaceAddress(base, "item/").append(item_id).append("/");
}

std::string SellerPageAddress(std::string_view base, std::string_view seller,
                              std::string_view page) {
    return MarketplaceAddress(base, "buyer/").append(seller).append("/").append(page);
}

std::string SellerProfileAddress(std::string_view base, std::string_view seller) {
    return MarketplaceAddress(base, "buyer/").append(seller).append(".html");
}

std::string CategoryPagePath(std::int64_t code) {
    return "r/-C" + std::to_string(code) + "/";
}

}  // namespace zelvo

#include "web/marketplace.h"

namespace zelvo {
namespace {

// ASCII letters, digits, "-", "_" and "~": bytes that mean the same written
// plainly or encoded. "." is not among them, as "." and ".." segments are
// resolved away by the fetcher.
bool KeepsItsForm(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '_' || byte == '~';
}

// Every other byte as %XX (upper-case hex), so that an ID read from a page
// stays one path segment of the marketplace: no "/", "..", "?" or "#" of its own.
std::string& AppendPathSegment(std::string& out, std::string_view piece) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : piece) {
        const auto byte = static_cast<unsigned char>(c);
        if (KeepsItsForm(byte)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

}  // namespace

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
    std::string out = MarketplaceAddress(base, "item/");
    return AppendPathSegment(out, item_id).append("/");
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

#include "web/marketplace.h"

namespace zelvo {

std::string NormaliseBaseAddress(std::string_view base) {
    std::string out(base);
    if (out.empty() || out.back() != '/') out.push_back('/');
    return out;
}

std::string ItemPageAddress(std::string_view base, std::string_view item_id) {
    std::string out(base);
    out.append("item/").append(item_id).append("/");
    return out;
}

}  // namespace zelvo

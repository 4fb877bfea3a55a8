/*
 * Builds the sample marketplace in a fixed order: showcase products first, then products generated
 * from a dice sequence seeded by their index, then character products, each given an ID from its
 * position. FillListings then sorts each seller's products newest first and fills the current
 * items and the sales record. Those entries point into the seller's own request vectors. Every
 * value comes from the product index and a frozen today, so the same category rows give the same
 * market on every run.
 */
#include "sample-market/market_catalogue.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "sample-market/market_showcase.h"

namespace zelvo::sample {
namespace {

using std::chrono::days;

// A fixed sequence of numbers per product (splitmix64): the same product
// always comes out the same, whatever the platform's random engines do.
class Dice {
public:
    // The seed is mixed before use, so the same product index always yields the same sequence.
    explicit Dice(std::uint64_t seed)
        : state_(seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL) {}
    // Gives a value in [0, n) by modulo, so n must be positive.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T, size_t N>
    const T& Pick(const std::array<T, N>& items) {
        // Each call uses up one number, so the order of the Pick, Below and Chance calls in
        // MakeProduct fixes every later value. Adding or moving a call changes every field drawn
        // after it.
        return items[static_cast<size_t>(Below(static_cast<int>(N)))];
    }

private:
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

struct Brand {
    const char* name;
    const char* kana;
    const char* prefix;
};

constexpr std::array<Brand, 8> kBrands = {{
    {"VARNELLE", "ヴァルネル", "VN"},
    {"Kestrine", "ケストリン", "KS"},
    {"Oderra", "オデッラ", "OD"},
    {"Hallowmere", "ハロウミア", "HM"},
    {"Tovique", "トヴィーク", "TV"},
    {"Sennet&Pine", "センネット＆パイン", "SP"},
    {"Noctale", "ノクターレ", "NC"},
    {"Brisklund", "ブリスクルンド", "BK"},
}};
constexpr std::array<const char*, 10> kStyles = {
    "定番",   "限定",     "新作", "上品",         "ミニ",
    "ビッグ", "シンプル", "大人", "ユニセックス", "ヴィンテージ調"};
constexpr std::array<const char*, 10> kColours = {"ブラック", "ホワイト", "ネイビー", "ベージュ",
                                                  "グレー",   "ブラウン", "カーキ",   "レッド",
                                                  "ブルー",   "グリーン"};
constexpr std::array<const char*, 4> kSeasons = {"2025年春夏", "2024-25年秋冬", "2025年秋冬",
                                                 "通年"};
constexpr std::array<const char*, 4> kThemes = {"新作", "定番", "限定", "ギフト"};
constexpr std::array<const char*, 8> kTags = {"ギフト",   "プレゼント", "大人気", "日本未入荷",
                                              "国内発送", "送料無料",   "人気",   "新作"};
constexpr std::array<const char*, 5> kSizes = {"XS", "S", "M", "L", "XL"};
constexpr std::array<std::array<const char*, 2>, 6> kPlaces = {{
    {"イタリア", "ミラノ"},
    {"フランス", "パリ"},
    {"アメリカ", "ニューヨーク"},
    {"イギリス", "ロンドン"},
    {"韓国", "ソウル"},
    {"日本", "東京"},
}};
constexpr std::array<const char*, 6> kDispatch = {"東京都",   "大阪府",   "イタリア",
                                                  "フランス", "アメリカ", "韓国"};
constexpr std::array<const char*, 5> kPayments = {"クレジットカード", "銀行振込", "コンビニ払い",
                                                  "後払い", "ポイント払い"};

// Which seller lists product `i`: a few large shops and a very small one.
size_t SellerOf(int i) {
    // Indices 374, 749, 1124 and 1499 go to seller 5, which gives the very small shop a handful of
    // products.
    if (i % 375 == 374) return 5;
    // 37 shares no factor with 100, so each run of 100 indices hits every slot once. Sellers 0 to
    // 4 then get 36, 26, 18, 12 and 8 percent; for example, i = 1 gives slot 37, which is seller
    // 1.
    const int slot = (i * 37) % 100;
    if (slot < 36) return 0;
    if (slot < 62) return 1;
    if (slot < 80) return 2;
    if (slot < 92) return 3;
    return 4;
}

std::vector<SizeOption> MakeSizes(Dice& dice) {
    std::vector<SizeOption> sizes;
    // Three in ten products have no sizes and one in ten a single FREE size; the rest get one to
    // three consecutive sizes.
    const int kind = dice.Below(10);
    if (kind < 3) return sizes;  // no sizes
    if (kind == 3) return {{"FREE", ""}};
    const int first = dice.Below(3);
    const int count = 1 + dice.Below(3);
    const bool measured = dice.Chance(50);
    for (int k = 0; k < count; ++k) {
        // first is 0 to 2 and count is 1 to 3, so first + k stays within the five sizes. For
        // example, first 1 and k 1 give M, measured 64cm and 50cm.
        SizeOption size{kSizes[static_cast<size_t>(first + k)], ""};
        if (measured) {
            // The page pads its two measures apart with a run of fourteen spaces.
            size.reference = "(着丈" + std::to_string(60 + 2 * (first + k)) + "cm" +
                             std::string(14, ' ') + "身幅" + std::to_string(46 + 2 * (first + k)) +
                             "cm)";
        }
        sizes.push_back(std::move(size));
    }
    return sizes;
}

Product MakeProduct(int i, const std::vector<ProductCategory>& categories) {
    Dice dice(static_cast<std::uint64_t>(i));
    const Day today = Today();
    Product p;
    // BuildMarket calls this only with a non-empty list, since Below takes a modulo by its size.
    p.category = categories[static_cast<size_t>(dice.Below(static_cast<int>(categories.size())))];
    // Fifteen percent of products carry no brand. Of the rest, 60 percent get a number made of the
    // brand prefix and 1000 to 9999, such as VN-1234.
    if (!dice.Chance(15)) {
        const Brand& brand = dice.Pick(kBrands);
        p.brand = brand.name;
        p.brandKana = brand.kana;
        if (dice.Chance(60)) {
            p.brandNumber =
                std::string(brand.prefix) + "-" + std::to_string(1000 + dice.Below(9000));
        }
    }
    // Five percent have no colour; the others get one to three consecutive colours, wrapping past
    // the end of the list.
    const int colours = dice.Chance(5) ? 0 : 1 + dice.Below(3);
    const int first_colour = dice.Below(static_cast<int>(kColours.size()));
    for (int k = 0; k < colours; ++k) {
        p.colours.push_back(kColours[static_cast<size_t>(first_colour + k) % kColours.size()]);
    }
    const std::string noun =
        p.category.thirdName.empty() ? p.category.secondName : p.category.thirdName;
    p.name = (p.brand.empty() ? "" : "【" + p.brand + "】") + dice.Pick(kStyles) + " " + noun;
    if (!p.colours.empty()) p.name += " " + p.colours.front();
    p.season = dice.Pick(kSeasons);
    p.theme = dice.Pick(kThemes);
    p.sizes = MakeSizes(dice);
    p.tags.push_back(noun);
    // Zero to three extra tags follow the noun, and repeats are dropped, so a product has one to
    // four tags.
    for (int k = dice.Below(4); k > 0; --k) {
        const std::string tag = dice.Pick(kTags);
        if (std::find(p.tags.begin(), p.tags.end(), tag) == p.tags.end()) p.tags.push_back(tag);
    }
    // Prices run from 1000 to 300900 in steps of 100.
    p.price = 1000 + dice.Below(300) * 1000 + dice.Below(10) * 100;
    // A quarter of products go on sale. The reference is 120 to 159 percent of the price, rounded
    // down to hundreds: 12300 at 130 gives 15990, then 15900.
    if (dice.Chance(25)) p.referencePrice = (p.price * (120 + dice.Below(40)) / 100) / 100 * 100;
    p.shippingIncluded = dice.Chance(70);
    p.noDuty = dice.Chance(40);
    p.readyToShip = dice.Chance(30);
    p.available = !dice.Chance(10);
    p.listed = today - days(dice.Below(200));
    p.deadline = today + days(3 + dice.Below(60));
    const auto& place = dice.Pick(kPlaces);
    // Seventy percent show the country and the city with six spaces between them; the rest show
    // the country alone.
    p.purchasePlace = dice.Chance(70) ? std::string(place[0]) + "      " + place[1] : place[0];
    p.dispatchPlace = dice.Pick(kDispatch);
    const int first_payment = dice.Below(3);
    const int payments = 1 + dice.Below(3);
    // This takes one to three consecutive payment methods, starting at one of the first three, so
    // the index reaches at most 4.
    for (int k = first_payment; k < first_payment + payments; ++k) {
        p.payments.push_back(kPayments[static_cast<size_t>(k)]);
    }
    p.seller = SellerOf(i);
    p.wishAsFavourite = dice.Chance(20);
    p.accesses = dice.Below(50000);
    // Wishes never exceed a tenth of the accesses, and the +1 keeps Below's argument above zero
    // when there are fewer than 10 accesses.
    p.wishes = dice.Below(p.accesses / 10 + 1);
    p.reviews = dice.Below(200);
    p.inquiries = dice.Below(30);
    p.pictures = 1 + dice.Below(20);
    return p;
}

bool NewerFirst(const Product& a, const Product& b) {
    // Ties on the listing day go to the larger ID. Every ID here has eight digits, so comparing
    // the strings orders them numerically.
    return a.listed != b.listed ? a.listed > b.listed : a.id > b.id;
}

void FillListings(Market& market) {
    for (size_t s = 0; s < market.sellers.size(); ++s) {
        Seller& seller = market.sellers[s];
        std::vector<int> own;
        for (size_t i = 0; i < market.products.size(); ++i) {
            if (market.products[i].seller == s) own.push_back(static_cast<int>(i));
        }
        std::sort(own.begin(), own.end(), [&](int a, int b) {
            return NewerFirst(market.products[static_cast<size_t>(a)],
                              market.products[static_cast<size_t>(b)]);
        });
        // listed counts every product the seller has, available or not, while currentItems keeps
        // only the available ones.
        seller.listed = static_cast<int>(own.size());
        for (int index : own) {
            if (market.products[static_cast<size_t>(index)].available) {
                seller.currentItems.push_back({index, nullptr});
            }
        }
        // Open request listings stand second, after the newest product.
        const size_t at = std::min<size_t>(1, seller.currentItems.size());
        for (const RequestListing& request : seller.openRequests) {
            // These pointers refer to elements of seller.openRequests, which must not be resized
            // afterwards.
            seller.currentItems.insert(seller.currentItems.begin() + static_cast<long>(at),
                                       {-1, &request});
        }
        // The record cycles through the seller's products, every seventh
        // entry (from the fourth) an answered request while there are some.
        size_t next_request = 0;
        for (int k = 0; k < seller.salesCount; ++k) {
            // Entries 3, 10, 17 and so on take the next answered request, and the other entries
            // cycle through the seller's products, newest first. A seller with no products gets
            // only the request entries, so sales can be shorter than salesCount.
            if (k % 7 == 3 && next_request < seller.answeredRequests.size()) {
                seller.sales.push_back({-1, &seller.answeredRequests[next_request++]});
            } else if (!own.empty()) {
                seller.sales.push_back({own[static_cast<size_t>(k) % own.size()], nullptr});
            }
        }
        // Rounds up, so 61 entries at 30 per page make 3 pages.
        seller.salesPages = (static_cast<int>(seller.sales.size()) + kListingEntriesPerPage - 1) /
                            kListingEntriesPerPage;
        seller.pager = seller.salesPages == 0  ? SalesPager::kNone
                       : seller.salesPages > 5 ? SalesPager::kLastLink
                                               : SalesPager::kNumbered;
    }
}

}  // namespace

Day Today() {
    // Held fixed so that listing dates and remaining days do not depend on the clock.
    return Day(std::chrono::year{2025} / std::chrono::June / std::chrono::day{2});
}

const Product* Market::FindProduct(std::string_view id) const {
    const auto found = productIndex.find(std::string(id));
    return found == productIndex.end() ? nullptr : &products[found->second];
}

const Seller* Market::FindSeller(std::string_view id) const {
    for (const Seller& seller : sellers) {
        if (seller.id == id) return &seller;
    }
    return nullptr;
}

Market BuildMarket(CategoryCatalogue categories) {
    Market market;
    market.categories = std::move(categories);
    market.sellers = MakeSellers();
    const std::vector<ProductCategory> kinds = ProductCategories(market.categories);
    // With no product categories the market still has its sellers but no products.
    if (!kinds.empty()) {
        market.products = ShowcaseProducts(kinds);
        std::vector<Product> last = CharacterProducts(kinds);
        // Generated products fill the indices between the showcase products and the character
        // products. The character products therefore end the list, and the total reaches
        // kProductCount when the fixed products fit.
        const int generated_end = kProductCount - static_cast<int>(last.size());
        for (int i = static_cast<int>(market.products.size()); i < generated_end; ++i) {
            market.products.push_back(MakeProduct(i, kinds));
        }
        for (Product& product : last) market.products.push_back(std::move(product));
    }
    for (size_t i = 0; i < market.products.size(); ++i) {
        // IDs step by 7 from 31000007 for index 0. FillListings must run after this, because
        // NewerFirst compares IDs.
        market.products[i].id = std::to_string(31000000 + 7 * (i + 1));
        market.productIndex.emplace(market.products[i].id, i);
    }
    // Runs on the market that is about to be returned. Moving it keeps the vectors' elements in
    // place, so the listing pointers stay valid.
    FillListings(market);
    return market;
}

}  // namespace zelvo::sample

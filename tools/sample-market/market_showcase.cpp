/*
 * Builds the fixed data of the sample marketplace. ProductCategories turns the catalogue's
 * third-level rows into ProductCategory values, looking up each row's top and second-level names.
 * ShowcaseProducts and CharacterProducts pick each product's category by third-level code from
 * that list, so ProductCategories must run first. Products name their seller by index into the
 * vector MakeSellers returns. Listing dates and deadlines are offsets from Today(), so they move
 * with the current day while the offsets stay fixed.
 */
#include "sample-market/market_showcase.h"

#include <algorithm>
#include <string>

namespace zelvo::sample {
namespace {

using std::chrono::days;

// Builds a calendar day from fixed parts; every date written in this file is a real one, e.g.
// 2024-02-29 falls in a leap year.
Day Date(int y, unsigned m, unsigned d) {
    return Day(std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d});
}

// The category of a third-level code, or the first one when the rows lack it.
ProductCategory CategoryOf(const std::vector<ProductCategory>& categories, std::int64_t code) {
    // Linear search; when two rows share a third-level code the first one wins.
    const auto found = std::find_if(categories.begin(), categories.end(),
                                    [code](const ProductCategory& c) { return c.third == code; });
    // A code that no row carries does not fail: it silently yields the first category, e.g. a
    // misspelt code gives the product the catalogue's first category.
    return found != categories.end() ? *found : categories.front();
}

// Returns the name of the first top-level row with this code, or an empty string when none has it.
std::string Name(const std::vector<Category1Row>& top, std::int64_t code) {
    for (const Category1Row& row : top) {
        if (row.ct1_code == code) return row.ct1_name;
    }
    return {};
}

// Second-level codes are matched together with their top-level code, so a second-level code that
// repeats under another top level does not pick up that other level's name.
std::string Name(const std::vector<Category2Row>& second, std::int64_t top, std::int64_t code) {
    for (const Category2Row& row : second) {
        if (row.ct1_code == top && row.ct2_code == code) return row.ct2_name;
    }
    return {};
}

}  // namespace

// Gives one entry per third-level row, in row order. Each name lookup is a linear scan, so the
// cost is rows times the size of the top and second tables.
std::vector<ProductCategory> ProductCategories(const CategoryCatalogue& catalogue) {
    std::vector<ProductCategory> out;
    for (const Category3Row& row : catalogue.third) {
        ProductCategory c;
        c.top = row.ct1_code;
        c.second = row.ct2_code;
        c.third = row.ct3_code;
        c.topName = Name(catalogue.top, row.ct1_code);
        c.secondName = Name(catalogue.second, row.ct1_code, row.ct2_code);
        // A row whose third code equals its second code stands for a category with no third level,
        // and its thirdName stays empty.
        if (row.ct3_code != row.ct2_code) c.thirdName = row.ct3_name;
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<Seller> MakeSellers() {
    // The order of these seven slots is part of the data: products hold a seller as an index, and
    // kCharacterSeller is 6, so moving a seller changes which products it owns.
    std::vector<Seller> sellers(7);
    Seller& tolvana = sellers[0];
    tolvana.id = "1200345";
    tolvana.name = "Tolvana Select";
    tolvana.region = "イタリア";
    tolvana.flag = "it";
    tolvana.joined = Date(2012, 5, 10);
    tolvana.followers = 12345;
    tolvana.rating = "4.98";
    tolvana.satisfied = 12001;
    tolvana.neutral = 35;
    tolvana.dissatisfied = 2;
    // The trailing comments on salesCount tie each count to the pager shape the seller pages
    // should show, so changing a count changes which pager case is covered.
    tolvana.salesCount = 192;  // seven pages: the pager ends in a last-page link
    tolvana.answeredRequests = {
        {"88001201", "ご依頼品 レザー ショルダーバッグ ボルドー", "イタリア", Date(2025, 6, 20)},
        {"88001202", "ご依頼品 シルク スカーフ 2点セット", "イタリア", Date(2025, 6, 24)},
    };

    Seller& kirune = sellers[1];
    kirune.id = "2300456";
    kirune.name = "Kirune&Mori's";
    kirune.region = "フランス";
    kirune.flag = "fr";
    kirune.joined = Date(2015, 9, 21);
    kirune.followers = 3480;
    kirune.rating = "4.87";
    kirune.satisfied = 3120;
    kirune.neutral = 18;
    kirune.dissatisfied = 4;
    kirune.salesCount = 77;  // three pages: numbered links 2 and 3
    kirune.openRequests = {
        {"88002301", "ご依頼品 \"Ivy\" リネン&コットン シャツ", "フランス", Date(2025, 6, 30)},
    };
    kirune.answeredRequests = {
        {"88002302", "ご依頼品 ウール ベレー帽 ネイビー", "フランス", Date(2025, 6, 15)},
    };

    Seller& minato = sellers[2];
    minato.id = "3400567";
    minato.name = "みなと買付舎";
    minato.region = "日本";
    minato.flag = "jp";
    minato.joined = Date(2019, 1, 7);
    minato.followers = 860;
    minato.rating = "4.91";
    minato.satisfied = 640;
    minato.neutral = 5;
    minato.dissatisfied = 0;
    // The comment on salesCount says the pager suggests more entries than there are, so this count
    // is not the number of rows listed.
    minato.salesCount = 8;  // one page, fewer entries than the pager suggests
    minato.answeredRequests = {
        {"88003401", "ご依頼品 有田焼 マグ ペア", "佐賀県", Date(2025, 6, 12)},
        {"88003402", "ご依頼品 帆布 トートバッグ 生成り", "広島県", Date(2025, 6, 18)},
    };

    Seller& brisalt = sellers[3];
    brisalt.id = "4500678";
    brisalt.name = "Brisalt Atelier";
    brisalt.region = "アメリカ";
    brisalt.flag = "us";
    brisalt.joined = Date(2021, 11, 30);
    brisalt.followers = 120;
    brisalt.rating = "4.60";
    brisalt.satisfied = 45;
    brisalt.neutral = 3;
    brisalt.dissatisfied = 1;
    // The only seller with neither open nor answered requests and no sales.
    brisalt.salesCount = 0;  // no sales record: no pager

    Seller& oaken = sellers[4];
    oaken.id = "5600789";
    oaken.name = "Oaken Lane Buying";
    oaken.region = "イギリス";
    oaken.flag = "gb";
    oaken.joined = Date(2017, 3, 14);
    oaken.followers = 2210;
    oaken.rating = "4.95";
    oaken.satisfied = 1502;
    oaken.neutral = 9;
    oaken.dissatisfied = 1;
    oaken.salesCount = 4;

    Seller& saffre = sellers[5];
    saffre.id = "6700890";
    saffre.name = "Saffre Studio";
    saffre.region = "韓国";
    saffre.flag = "kr";
    saffre.joined = Date(2023, 6, 1);
    saffre.followers = 47;
    saffre.rating = "5.00";
    saffre.satisfied = 21;
    saffre.neutral = 0;
    saffre.dissatisfied = 0;
    saffre.salesCount = 5;  // the fourth entry answers a request
    saffre.openRequests = {
        {"88006701", "ご依頼品 ニット カーディガン アイボリー", "韓国", Date(2025, 6, 27)},
    };
    saffre.answeredRequests = {
        {"88006702", "ご依頼品 レザー&キャンバス ポーチ \"S\"", "韓国", Date(2025, 6, 9)},
    };

    // The last slot, matching kCharacterSeller, and the only seller that no showcase product
    // names.
    Seller& lumen = sellers[6];  // sells only the products of CharacterProducts
    lumen.id = "7800901";
    lumen.name = "Lumen Atelier ♡";
    lumen.region = "日本";
    lumen.flag = "jp";
    // A leap-day join date, which the date formatters must print as 2024/02/29.
    lumen.joined = Date(2024, 2, 29);
    lumen.followers = 128;
    lumen.rating = "4.90";
    lumen.satisfied = 64;
    lumen.neutral = 1;
    lumen.dissatisfied = 0;
    lumen.salesCount = 3;
    return sellers;
}

std::vector<Product> ShowcaseProducts(const std::vector<ProductCategory>& categories) {
    // Read once so that every listed and deadline offset below counts from the same day, even if
    // midnight passes during the call.
    const Day today = Today();
    // Five products; their order fixes which come first in the catalogue, and IDs are left unset
    // here.
    std::vector<Product> products(5);

    Product& tote = products[0];  // every column filled, escapes in name and brand
    tote.name = "【Sennet&Pine】\"Harbor\" レザー&キャンバス トートバッグ\u3000A4";
    tote.brand = "Sennet&Pine";
    tote.brandKana = "センネット＆パイン";
    tote.brandNumber = "SP-2291-HB";
    tote.category = CategoryOf(categories, 10010502);
    tote.season = "2025年春夏";
    tote.theme = "新作";
    tote.colours = {"ブラック", "ネイビー", "ベージュ"};
    // Each size pairs a label with a note; "L" has an empty note. The runs of spaces in the note
    // and in purchasePlace are stored as they are.
    tote.sizes = {{"M", "(縦30cm              横40cm)"}, {"L", ""}};
    tote.tags = {"トートバッグ", "レザー", "A4", "通勤"};
    tote.price = 38500;
    // Set above price, so this product has both a price and a higher reference price.
    tote.referencePrice = 52000;
    tote.shippingIncluded = true;
    tote.noDuty = true;
    tote.readyToShip = true;
    tote.listed = today - days(12);
    tote.deadline = today + days(29);
    tote.purchasePlace = "イタリア      フィレンツェ";
    tote.dispatchPlace = "東京都";
    tote.payments = {"クレジットカード", "銀行振込", "コンビニ払い"};
    // Index 0 of MakeSellers, the seller with 192 sales.
    tote.seller = 0;
    tote.accesses = 12345;
    tote.wishes = 1234;
    tote.reviews = 152;
    tote.inquiries = 8;
    tote.pictures = 20;

    // Fields not set here, such as brand, sizes and referencePrice, keep the defaults of Product.
    Product& shirt = products[1];  // no brand, no sizes, one colour, one picture
    shirt.name = "Harbor ストライプ シャツ ホワイト";
    shirt.category = CategoryOf(categories, 10020102);
    shirt.season = "通年";
    shirt.theme = "定番";
    shirt.colours = {"ホワイト"};
    shirt.tags = {"シャツ", "コットン"};
    shirt.price = 9800;
    shirt.listed = today - days(40);
    shirt.deadline = today + days(8);
    shirt.purchasePlace = "アメリカ";
    shirt.dispatchPlace = "アメリカ";
    shirt.payments = {"クレジットカード"};
    shirt.seller = 1;
    // The only product with wishAsFavourite set.
    shirt.wishAsFavourite = true;
    shirt.accesses = 845;
    shirt.wishes = 31;
    shirt.reviews = 0;
    shirt.inquiries = 2;
    shirt.pictures = 1;

    Product& scent = products[2];  // a category without a third level, no colour
    scent.name = "【Noctale】Harbor Mist オードパルファム 50ml";
    scent.brand = "Noctale";
    scent.brandKana = "ノクターレ";
    // This code must equal some row's ct3_code; if no row carries it, CategoryOf falls back to the
    // first category and the no-third-level case is lost without any error.
    scent.category = CategoryOf(categories, 100404);
    scent.season = "通年";
    scent.theme = "ギフト";
    scent.sizes = {{"50ml", ""}};
    scent.tags = {"香水", "ギフト", "日本未入荷"};
    scent.price = 16500;
    scent.shippingIncluded = true;
    scent.readyToShip = true;
    scent.listed = today - days(3);
    scent.deadline = today + days(45);
    scent.purchasePlace = "フランス      パリ";
    scent.dispatchPlace = "東京都";
    scent.payments = {"クレジットカード", "後払い"};
    scent.seller = 2;
    scent.accesses = 2210;
    scent.wishes = 96;
    scent.reviews = 14;
    scent.inquiries = 1;
    scent.pictures = 3;

    Product& romper = products[3];  // a second-level name with a wave dash
    romper.name = "【Tovique】オーガニックコットン ロンパース グレー";
    romper.brand = "Tovique";
    romper.brandKana = "トヴィーク";
    romper.brandNumber = "TV-0412";
    romper.category = CategoryOf(categories, 10030101);
    romper.season = "2025年春夏";
    romper.theme = "ギフト";
    romper.colours = {"グレー", "ホワイト"};
    romper.sizes = {{"70", "(身長65-75cm)"}, {"80", "(身長75-85cm)"}};
    romper.tags = {"ベビー服", "出産祝い"};
    romper.price = 6200;
    romper.referencePrice = 7800;
    romper.listed = today - days(20);
    romper.deadline = today + days(15);
    romper.purchasePlace = "イギリス      ロンドン";
    romper.dispatchPlace = "イギリス";
    romper.payments = {"クレジットカード", "銀行振込"};
    // Sellers used by the showcase are 0, 1, 2, 4 and 3 in that order; none of the five names
    // seller 5.
    romper.seller = 4;
    romper.accesses = 530;
    romper.wishes = 44;
    romper.reviews = 5;
    romper.inquiries = 0;
    romper.pictures = 4;

    Product& coat = products[4];  // can no longer be bought
    coat.name = "【Kestrine】Harbor ウール コート キャメル";
    coat.brand = "Kestrine";
    coat.brandKana = "ケストリン";
    coat.category = CategoryOf(categories, 10010401);
    coat.season = "2024-25年秋冬";
    coat.theme = "定番";
    coat.colours = {"キャメル"};
    coat.sizes = {{"S", ""}, {"M", ""}};
    coat.tags = {"コート", "ウール"};
    coat.price = 18000;
    // The only product marked unavailable; its deadline is still four days ahead, so being
    // unavailable comes from this flag alone and not from the date.
    coat.available = false;
    coat.listed = today - days(150);
    coat.deadline = today + days(4);
    coat.purchasePlace = "アメリカ      ニューヨーク";
    coat.dispatchPlace = "アメリカ";
    coat.payments = {"クレジットカード"};
    coat.seller = 3;
    coat.accesses = 3900;
    coat.wishes = 210;
    coat.reviews = 9;
    coat.inquiries = 3;
    coat.pictures = 2;
    return products;
}

// Three products that all belong to seller kCharacterSeller and share the fields set by the lambda
// below.
std::vector<Product> CharacterProducts(const std::vector<ProductCategory>& categories) {
    const Day today = Today();
    std::vector<Product> products(3);
    // Sets only fields that the per-product lines leave alone, so calling it before or after them
    // gives the same product. It captures categories and today by reference, which stay alive for
    // the whole call.
    const auto common = [&](Product& p, std::int64_t category, int listed_days_ago) {
        p.brand = "Lumen";
        p.brandKana = "ルーメン";
        p.category = CategoryOf(categories, category);
        p.season = "通年";
        p.theme = "ギフト";
        p.listed = today - days(listed_days_ago);
        // Every product here is listed a different number of days ago but closes 30 days from
        // today.
        p.deadline = today + days(30);
        p.purchasePlace = "日本      東京";
        p.dispatchPlace = "東京都";
        p.payments = {"クレジットカード"};
        // Ties these products to the last slot of MakeSellers.
        p.seller = kCharacterSeller;
        p.pictures = 1;
    };

    Product& pouch = products[0];  // emoji and a heart CP932 lacks, in name, colour and tags
    // Listed 5 days ago, so its deadline lies 35 days after its listing.
    common(pouch, 10010503, 5);
    pouch.name = "【Lumen】✨スマイル😊 キャンバス ハンドバッグ ♡ピンク";
    pouch.colours = {"ピンク♡", "ミント🌿"};
    pouch.sizes = {{"F", "(縦20cm〜横28cm)"}};
    pouch.tags = {"ハンドバッグ", "推し活✨"};
    pouch.price = 4800;
    pouch.accesses = 321;
    pouch.wishes = 12;
    pouch.reviews = 3;
    pouch.inquiries = 1;

    // Sizes, reviews and inquiries are left at their defaults, so this product has no size list.
    Product& necklace = products[1];  // kanji outside CP932 (one beyond the BMP), a star
    common(necklace, 10010701, 9);
    necklace.name = "【Lumen】𠮷祥 𩸽モチーフ ネックレス ⭐限定";
    necklace.colours = {"ゴールド"};
    necklace.tags = {"ネックレス", "𠮷祥"};
    necklace.price = 12800;
    necklace.accesses = 77;
    necklace.wishes = 5;

    // Named with a trailing underscore because case is a keyword.
    Product& case_ = products[2];  // a wave dash and a minus sign that CP932 folds
    common(case_, 10020603, 14);
    case_.name = "【Lumen】レザー キーケース 〜 −10% 🎁ギフト包装";
    case_.colours = {"ブラウン"};
    case_.tags = {"キーケース", "ギフト🎁"};
    case_.price = 6600;
    case_.referencePrice = 7300;
    case_.accesses = 1024;
    case_.wishes = 64;
    case_.reviews = 8;
    return products;
}

}  // namespace zelvo::sample

// The sample marketplace's pages, read by the program's own readers: result
// pages by the search crawl's scans, product pages by the item page walk,
// seller pages by the seller crawl's scans, category pages by the harvest.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "catalogue/catalogue_fixture.h"
#include "catalogue/category_harvest.h"
#include "engine/item_page.h"
#include "engine/search_crawl.h"
#include "engine/seller_crawl.h"
#include "sample-market/market_text.h"
#include "sample-market/pictures.h"
#include "sample-market/product_page.h"
#include "sample-market/search_query.h"
#include "support/temp_dir.h"
#include "text/cp932_search.h"
#include "text/cp932_text.h"
#include "text/page_lines.h"
#include "text/user_defined_codes.h"
#include "tools/sample_market_fixture.h"

namespace zelvo {
namespace {

using sample::Market;
using sample::Product;
using sample::Seller;

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

template <typename T, typename Format>
std::string Joined(const std::vector<T>& items, Format format) {
    std::string out;
    for (const T& item : items) out += (out.empty() ? "" : "、") + format(item);
    return out;
}

// ---- search result pages

struct ResultCase {
    const char* target;
    size_t matches;  // 0: check only that the page agrees with the search
};

TEST(SampleResultPage, CrawlReadsTheCountAndTheFirstEightyProducts) {
    const ResultCase cases[] = {
        {"/r/-O1/?", 0},                       // more than 80 matches
        {"/r/-O3/harbor/?&pc=5000-20000", 2},  // a few
        {"/r/-C100404O2/?", 0},                // a category without a third level
        {"/r/-O1/%e5%ad%98%e5%9c%a8%e3%81%97%e3%81%aa%e3%81%84/?", 0},  // none: 存在しない
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.target);
        const std::vector<int> found =
            sample::FindProducts(test::ShippedMarket(), *sample::ParseSearchTarget(c.target));
        if (c.matches > 0) {
            EXPECT_EQ(found.size(), c.matches);
        }
        const PageLines page = test::ServedPage(c.target);
        ASSERT_GT(page.size(), kResultFirstLine);
        EXPECT_EQ(ReadResultCount(page), std::min<int>(static_cast<int>(found.size()), kResultCap));

        std::vector<std::string> ids;
        for (size_t i = 0; i < page.size(); ++i) {
            const bool product_line = TrimView(page[i]).substr(0, 5) == "syo_i";
            if (i < kResultFirstLine) {
                ASSERT_FALSE(product_line || LineHasMarker(page[i], "totalitem_")) << "line " << i;
            } else if (product_line) {
                ids.push_back(ReadResultItemId(page[i]).value_or("?"));
            }
        }
        std::vector<std::string> expected;
        for (size_t k = 0; k < found.size() && k < 80; ++k) {
            expected.push_back(test::ShippedMarket().products[static_cast<size_t>(found[k])].id);
        }
        EXPECT_EQ(ids, expected);
    }
}

// ---- product pages

// What the item page walk must read off a product's page, column by column (UTF-8).
std::map<int, std::string> ExpectedColumns(const Market& market, const Product& p) {
    const Seller& s = market.sellers[p.seller];
    const std::string yen = "&yen;";
    std::map<int, std::string> c;
    c[1] = p.id;
    c[2] = Replaced(Replaced(p.name, "\"", "”"), "\u3000", " ");
    c[3] = p.brand;
    c[4] = p.category.topName + "≫" + p.category.secondName +
           (p.category.thirdName.empty() ? "" : "≫" + p.category.thirdName);
    c[5] = p.season;
    c[6] = p.theme;
    c[7] = Joined(p.colours, [](const std::string& s) { return s; });
    c[8] = Joined(p.sizes, [](const sample::SizeOption& size) {
        return size.label + Replaced(size.reference, std::string(14, ' '), " ");
    });
    c[9] = Joined(p.tags, [](const std::string& s) { return s; });
    c[10] = p.referencePrice > 0 ? "参考価格 " + yen + sample::WithThousands(p.referencePrice) : "";
    c[11] = "\\" + sample::WithThousands(p.price);
    c[12] = std::string(p.shippingIncluded ? "送料込み" : "送料別") +
            (p.noDuty ? "、関税負担なし" : "") + (p.readyToShip ? "、即発送可能" : "");
    c[13] = p.brandNumber;
    c[14] = sample::SlashDate(p.listed);
    c[15] = sample::KanjiDate(p.deadline) + " (残り" +
            std::to_string((p.deadline - sample::Today()).count()) + "日)";
    c[16] = Replaced(p.purchasePlace, "      ", " ");
    c[17] = p.dispatchPlace;
    c[18] = Joined(p.payments, [](const std::string& s) { return s; });
    c[19] = s.name;
    c[20] = s.id;
    c[21] = s.region;
    c[22] = sample::SlashDate(s.joined);
    c[23] = sample::WithThousands(s.listed);
    c[24] = std::to_string(s.followers);
    c[25] = s.rating;
    c[26] = std::to_string(s.satisfied);
    c[27] = std::to_string(s.neutral);
    c[28] = std::to_string(s.dissatisfied);
    c[29] = std::to_string(p.accesses);
    c[30] = std::to_string(p.wishes);
    c[31] = "(" + std::to_string(p.reviews) + ")";
    c[32] = "(" + std::to_string(p.inquiries) + ")";
    for (int i = 1; i <= p.pictures; ++i) {
        c[32 + i] = std::string(test::kMarketOrigin) + "/img/" + sample::CompactDate(p.listed) +
                    "/" + p.id + "/" + (i < 10 ? "0" : "") + std::to_string(i) + ".jpg";
    }
    c[53] = std::string(test::kMarketBase) + "buyer/" + s.id + ".html";
    c[54] = std::string(test::kMarketBase) + "item/" + p.id + "/";
    return c;
}

// Every product, hand-made and generated alike: every column as the product
// has it, read as a UTF-8 job reads it (through user-defined codes, so that
// the characters CP932 cannot hold come back too).
TEST(SampleProductPage, EveryPageGivesItsProductsColumns) {
    const Market& market = test::ShippedMarket();
    ASSERT_EQ(market.products.size(), static_cast<size_t>(sample::kProductCount));
    for (const Product& p : market.products) {
        UserDefinedCodes codes;
        UserDefinedCodes::Scope utf8_job(codes);
        const PageLines page = test::ServedPage("/item/" + p.id + "/");
        const ProductRecord record =
            ExtractItemRecord(page, p.id, test::kMarketBase, StopRequest{});
        std::map<int, std::string> expected = ExpectedColumns(market, p);
        // The pages write the wave dash of a category name as U+301C, which
        // the Shift-JIS reading turns into "～" U+FF5E; a UTF-8 job keeps it.
        std::string& category = expected[static_cast<int>(Col::kCategory)];
        for (size_t at = category.find("～"); at != std::string::npos; at = category.find("～")) {
            category.replace(at, std::string("～").size(), "〜");
        }
        for (int n = 1; n <= kColumnCount; ++n) {
            ASSERT_EQ(Cp932ToUtf8(record.Column(n)), expected[n])
                << "item " << p.id << " column " << n;
        }
    }
}

// The columns the generated products leave out somewhere, and the ones they vary.
TEST(SampleProductPage, CatalogueShowsEveryKindOfValue) {
    const Market& market = test::ShippedMarket();
    const auto some = [&](auto predicate) {
        return std::any_of(market.products.begin(), market.products.end(), predicate);
    };
    EXPECT_TRUE(some([](const Product& p) { return p.brand.empty(); }));
    EXPECT_TRUE(some([](const Product& p) { return p.sizes.empty(); }));
    EXPECT_TRUE(some([](const Product& p) { return p.colours.empty(); }));
    EXPECT_TRUE(some([](const Product& p) { return p.colours.size() > 1; }));
    EXPECT_TRUE(some([](const Product& p) { return p.pictures == 20; }));
    EXPECT_TRUE(some([](const Product& p) { return p.category.thirdName.empty(); }));
    EXPECT_TRUE(some([](const Product& p) {
        return p.name.find('&') != std::string::npos && p.name.find('"') != std::string::npos;
    }));
    EXPECT_TRUE(some(
        [](const Product& p) { return p.category.secondName.find("～") != std::string::npos; }));
}

TEST(SampleProductPage, SameMarketplaceEveryTime) {
    const sample::Market again = sample::BuildMarket(test::ShippedCategories());
    const Market& market = test::ShippedMarket();
    for (size_t i = 0; i < market.products.size(); i += 97) {
        EXPECT_EQ(sample::RenderProductPage(again, again.products[i], test::kMarketOrigin),
                  sample::RenderProductPage(market, market.products[i], test::kMarketOrigin));
    }
}

// ---- seller pages

struct SellerCase {
    const char* id;
    int sales_total;  // as the pager gives it
};

// One listing page as the seller crawl walks it: the product IDs of linked
// entries, the shortened lines' fields for the others (UTF-8, "|" between).
std::vector<std::string> ReadEntries(const PageLines& page) {
    std::vector<std::string> entries;
    for (size_t j = kSellerFirstLine; j < page.size(); ++j) {
        if (!LineHeadIs(page[j], "<p ") || !LineHasMarker(page[j], "buyeritem_name") ||
            !page.Has(static_cast<long long>(j) + 1)) {
            continue;
        }
        const std::string name_line = ConvertedLine(page[j + 1]);
        if (LineHeadIs(name_line, "<a ")) {
            entries.push_back(ReadEntryItemId(name_line).value_or("?"));
        } else if (page.Has(static_cast<long long>(j) + 9)) {
            const PartialListing e = ReadPartialListing(page, j);
            entries.push_back(
                Cp932ToUtf8(e.Id + "|" + e.Name + "|" + e.Deadline + "|" + e.Dispatch));
        }
    }
    return entries;
}

std::vector<std::string> ExpectedEntries(const Market& market,
                                         const std::vector<sample::ListingEntry>& all,
                                         size_t first) {
    std::vector<std::string> entries;
    for (size_t k = first; k < all.size() && k < first + sample::kListingEntriesPerPage; ++k) {
        if (all[k].product >= 0) {
            entries.push_back(market.products[static_cast<size_t>(all[k].product)].id);
        } else {
            const sample::RequestListing& r = *all[k].request;
            entries.push_back(r.id + "|【指名レスポンス出品】" + Replaced(r.name, "\"", "”") + "|" +
                              sample::KanjiDate(r.deadline) + "|" + r.dispatchPlace);
        }
    }
    return entries;
}

TEST(SampleSellerPages, CrawlReadsTotalsAndEntries) {
    const SellerCase cases[] = {
        {"1200345", 210},  // a last-page link to page 7
        {"2300456", 85},   // numbered links 2 and 3
        {"3400567", 30},   // a single numbered link
        {"4500678", 0},    // no sales record, no pager
        {"5600789", 30},  {"6700890", 30},
    };
    const Market& market = test::ShippedMarket();
    for (const SellerCase& c : cases) {
        SCOPED_TRACE(c.id);
        const Seller& seller = *market.FindSeller(c.id);
        const PageLines items = test::ServedPage("/buyer/" + seller.id + "/item_1.html");
        const PageLines sales = test::ServedPage("/buyer/" + seller.id + "/sales_1.html");
        ASSERT_GT(items.size(), kSellerFirstLine);
        ASSERT_GT(sales.size(), kSellerFirstLine);
        EXPECT_EQ(ReadSellerItemTotal(items), static_cast<int>(seller.currentItems.size()));
        EXPECT_GT(ReadSellerItemTotal(items), 0);
        EXPECT_EQ(ReadSellerSalesTotal(sales), c.sales_total);
        EXPECT_EQ(ReadEntries(items), ExpectedEntries(market, seller.currentItems, 0));
        EXPECT_EQ(ReadEntries(sales), ExpectedEntries(market, seller.sales, 0));
    }
    // A later page lists the entries after the first 30.
    const Seller& large = *market.FindSeller("1200345");
    EXPECT_EQ(ReadEntries(test::ServedPage("/buyer/1200345/sales_2.html")),
              ExpectedEntries(market, large.sales, 30));
}

TEST(SampleSellerPages, SomeEntriesHaveNoProductPage) {
    const Market& market = test::ShippedMarket();
    for (const char* id : {"2300456", "6700890"}) {
        const Seller& seller = *market.FindSeller(id);
        const auto request = [](const sample::ListingEntry& e) { return e.request != nullptr; };
        EXPECT_TRUE(std::any_of(seller.currentItems.begin(), seller.currentItems.end(), request))
            << id;
        EXPECT_TRUE(std::any_of(seller.sales.begin(), seller.sales.end(), request)) << id;
    }
}

// ---- category pages

// Serves the marketplace from memory, as if over the network.
class SiteSource : public PageSource {
public:
    FetchResult FetchPageToFile(const std::string& address, const std::string& path) override {
        const sample::Answer answer = Answer(address);
        test::WriteFileBytes(path, answer.body);
        return FetchResult::Answered(answer.status, true);
    }
    FetchResult DownloadFileTo(const std::string& address, const std::string& path) override {
        const sample::Answer answer = Answer(address);
        if (answer.status != 200) return FetchResult::Answered(answer.status, false);
        test::WriteFileBytes(path, answer.body);
        return FetchResult::Answered(200, true);
    }

private:
    static sample::Answer Answer(const std::string& address) {
        return test::ShippedSite().Get(address.substr(test::kMarketOrigin.size()));
    }
};

TEST(SampleCategoryPages, HarvestGivesBackTheShippedRows) {
    test::TempDir dir;
    SqliteDb db = test::CreateCategoryDatabase(dir.File("zlv_data.db"));
    SiteSource source;
    const HarvestResult result = HarvestCategories(
        {source, std::string(test::kMarketBase), dir.File("tmp.dat"), db, {}, {}});
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(ReadCategory2Rows(db), test::ShippedMarket().categories.second);
    EXPECT_EQ(ReadCategory3Rows(db), test::ShippedMarket().categories.third);
}

// ---- everything else

TEST(SampleSite, AnswersKnownTargetsOnly) {
    const struct {
        const char* target;
        int status;
    } cases[] = {
        {"/", 200},
        {"/item/31000007/", 200},
        {"/item/31000007", 404},
        {"/item/99/", 404},
        {"/buyer/6700890/item_1.html", 200},
        {"/buyer/6700890/sales_9.html", 200},  // past the end: no entries
        {"/buyer/6700890.html", 200},
        {"/buyer/6700890/item_0.html", 404},
        {"/buyer/99/item_1.html", 404},
        {"/r/-Q1/?", 404},
        {"/img/250521/31000007/01.jpg", 200},
        {"/elsewhere", 404},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::ShippedSite().Get(c.target).status, c.status) << c.target;
    }
}

TEST(SampleSite, PicturesAreWholeJpegFilesFixedByTheirPath) {
    for (const char* path : {"/img/250521/31000007/01.jpg", "/img/250521/31000007/02.jpg",
                             "/img/250423/31000014/main.jpg", "/img/x.jpg"}) {
        const sample::Answer answer = test::ShippedSite().Get(path);
        EXPECT_EQ(answer.contentType, "image/jpeg");
        ASSERT_GT(answer.body.size(), 100u);
        EXPECT_EQ(answer.body.substr(0, 3), "\xFF\xD8\xFF") << path;  // start of image
        EXPECT_EQ(answer.body.substr(answer.body.size() - 2), "\xFF\xD9") << path;  // end of image
        EXPECT_EQ(answer.body, sample::PictureBytes(path));
    }
}

// `jpeg` without its comment (COM) segments, its header walked segment by
// segment up to the start of scan; empty when a segment does not end where the
// next marker begins. `comments` counts the segments left out.
std::string WithoutComments(std::string_view jpeg, int& comments) {
    comments = 0;
    if (jpeg.substr(0, 2) != "\xFF\xD8") return "";
    std::string kept(jpeg.substr(0, 2));
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == '\xFF') {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        const size_t length = static_cast<unsigned char>(jpeg[at + 2]) * 256u +
                              static_cast<unsigned char>(jpeg[at + 3]);
        if (length < 2 || at + 2 + length > jpeg.size()) return "";
        if (marker == 0xDA) return kept.append(jpeg.substr(at));  // the scan runs to the end
        if (marker == 0xFE) {
            ++comments;
        } else {
            kept.append(jpeg.substr(at, 2 + length));
        }
        at += 2 + length;
    }
    return "";
}

// --picture-kb: a picture of the chosen size is the small one with comment
// segments filling it out, the same bytes on every call, different bytes for
// another path. Sizes around 64 KB cross the largest segment.
TEST(SampleSite, SizedPicturesAreTheSmallOnesFilledOutToTheByte) {
    const char* paths[] = {"/img/250521/31000007/01.jpg", "/img/250423/31000014/main.jpg"};
    for (const int kilobytes : {1, 40, 64, 65, 128, 300}) {
        for (const char* path : paths) {
            SCOPED_TRACE(std::to_string(kilobytes) + " KB, " + path);
            const std::string picture = sample::SizedPictureBytes(path, kilobytes);
            ASSERT_EQ(picture.size(), static_cast<size_t>(kilobytes) * 1024);
            EXPECT_EQ(picture.substr(0, 4), "\xFF\xD8\xFF\xE0");  // JFIF stays first
            EXPECT_EQ(picture.substr(picture.size() - 2), "\xFF\xD9");
            int comments = 0;
            EXPECT_EQ(WithoutComments(picture, comments), sample::PictureBytes(path));
            // As few segments as hold the filler, each at most 4 + 65533 bytes.
            const size_t filler = picture.size() - sample::PictureBytes(path).size();
            EXPECT_EQ(static_cast<size_t>(comments), (filler + 65536) / 65537);
            EXPECT_EQ(picture, sample::SizedPictureBytes(path, kilobytes));
        }
        EXPECT_NE(sample::SizedPictureBytes(paths[0], kilobytes),
                  sample::SizedPictureBytes(paths[1], kilobytes));
    }
}

// A site made with another picture origin and a picture size differs from the
// default one only in its picture addresses and picture bytes.
TEST(SampleSite, PictureOriginAndSizeChangeNothingElse) {
    const std::string origin = "https://127.0.0.1:9999";
    const sample::MarketSite site(sample::BuildMarket(test::ShippedCategories()), origin, 40);
    for (const char* target :
         {"/item/31000014/", "/item/31000007/", "/r/-O1/?", "/", "/buyer/6700890/item_1.html"}) {
        const std::string page = site.Get(target).body;
        EXPECT_EQ(page, Replaced(test::ShippedSite().Get(target).body,
                                 std::string(test::kMarketOrigin) + "/", origin + "/"))
            << target;
    }
    EXPECT_NE(site.Get("/item/31000014/").body.find(origin + "/img/"), std::string::npos);
    const std::string path = "/img/250423/31000014/main.jpg";
    const sample::Answer picture = site.Get(path);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/jpeg");
    EXPECT_EQ(picture.body, sample::SizedPictureBytes(path, 40));
}

}  // namespace
}  // namespace zelvo

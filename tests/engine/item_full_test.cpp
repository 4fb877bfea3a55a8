// The realistic item page (fixtures/item_full.html, about 3,000 lines) to its
// exact CSV bytes.
#include <gtest/gtest.h>

#include <string>

#include "engine/item_page.h"
#include "engine/item_test_support.h"
#include "engine/product_record.h"
#include "text/cp932_text.h"

namespace zelvo {
namespace {

// The product line, written here in UTF-8 and converted to CP932 below. The
// values are read off the page by hand, rule by rule (see make_item_full.py).
constexpr const char* kExpectedUtf8 =
    "\"10987654321\","                                              // 1 item ID
    "\"【ARDENNE】レザー&キャンバス トートバッグ ”A4” ブラック\","  // 2 name, normalised
    "\"ARDENNE&Co Rene\","  // 3 brand from line j+4; "é" became "?" and went
    "\"レディースファッション≫バッグ・カバン≫トートバッグ～\","  // 4 "®" became "?", then "～"
    "\"2024年春夏\","                                            // 5 season
    "\"新作\","                                                  // 6 theme
    "\"ブラック、ホワイト\","                      // 7 colours, the second from the next line
    "\"Ｍ(着丈65cm 身幅50cm)、Ｌ\","               // 8 sizes
    "\"トートバッグ、レザー、A4\","                // 9 tags
    "\"参考価格 &yen;198,000\","                   // 10 reference price
    "\"\\128,000\","                               // 11 price, yen sign 0x5C
    "\"送料込み、関税負担なし、 即日発送\","       // 12 the note before the price is lost
    "\"GG-1234-5678\","                            // 13 brand article number
    "\"2023/11/20\","                              // 14 listing date from column 33
    "\"2024年01月31日 (残り10日)\","               // 15 purchase deadline
    "\"イタリア ミラノ\","                         // 16 place of purchase
    "\"東京都\","                                  // 17 place of dispatch
    "\"クレジットカード、銀行振込、ゼルボペイ\","  // 18 payments
    "\"Milano&Select's\","                         // 19 seller
    "\"7654321\","                                 // 20 seller ID
    "\"イタリア\","                                // 21 region
    "\"2012/05/10\","                              // 22 joined
    "\"2,345\","                                   // 23 listed products
    "\"12345\","                                   // 24 followers
    "\"4.98\","                                    // 25 shop rating
    "\"12001\",\"35\",\"2\","                      // 26-28 ratings
    "\"12345\",\"1234\","                          // 29-30 accesses, wishes
    "\"(152)\",\"(8)\","                           // 31-32 reviews, inquiries
    "\"https://cdn.zelvo.test/item/231120/10987654321/01.jpg\","  // 33-40 pictures
    "\"https://cdn.zelvo.test/item/231120/10987654321/02.jpg\","
    "\"https://cdn.zelvo.test/item/231120/10987654321/03.jpg\","
    "\"https://cdn.zelvo.test/item/231120/10987654321/04.jpg\","
    "\"https://cdn.zelvo.test/item/231120/10987654321/05.jpg\","
    "\"https://cdn.zelvo.test/item/231120/10987654321/06.jpg\","
    "\"https://cdn.zelvo.test/item/231120/10987654321/07.jpg\","
    "\"https://cdn.zelvo.test/item/231120/10987654321/08.jpg\","
    "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","  // 41-52 empty
    "\"https://www.zelvo.test/buyer/7654321.html\","                // 53 seller page
    "\"https://www.zelvo.test/item/10987654321/\"";                 // 54 item page

TEST(ItemFullPage, IsAboutThreeThousandLines) {
    const PageLines page = test::FixturePage("item_full.html");
    EXPECT_GE(page.size(), 2900u);
    EXPECT_LE(page.size(), 3100u);
}

TEST(ItemFullPage, GivesTheExpectedCsvBytes) {
    const PageLines page = test::FixturePage("item_full.html");
    const ProductRecord record =
        ExtractItemRecord(page, "10987654321", test::kTestBase, StopRequest{});
    const std::string line = ComposeProductLine(record);
    const std::string expected = Sjis(kExpectedUtf8);
    EXPECT_EQ(Cp932ToUtf8(line), kExpectedUtf8);
    EXPECT_EQ(line, expected);
    // A few bytes checked without the converter.
    EXPECT_NE(line.find("\"\x5C"
                        "128,000\""),
              std::string::npos);
    EXPECT_NE(line.find("\x81\xE2"), std::string::npos);  // ≫
    EXPECT_NE(line.find("\x81\x60"), std::string::npos);  // ～
    EXPECT_NE(line.find("\x81\x68"
                        "A4\x81\x68"),
              std::string::npos);  // ”A4”
}

TEST(ItemFullPage, StopHalfwayGivesAPartialRecord) {
    const PageLines page = test::FixturePage("item_full.html");
    test::StopAfter stop(100);
    const ProductRecord record =
        ExtractItemRecord(page, "10987654321", test::kTestBase, stop.Query());
    EXPECT_EQ(record.Column(2), "");
    EXPECT_EQ(record.Column(33), "https://cdn.zelvo.test/item/231120/10987654321/main.jpg");
    // The stop request stays set, so the date search ends after its first piece.
    EXPECT_EQ(record.Column(14), "");
    EXPECT_EQ(record.Column(1), "10987654321");
}

}  // namespace
}  // namespace zelvo

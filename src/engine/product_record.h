// One product's CSV line and its named columns.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zelvo {

inline constexpr int kColumnCount = 54;

// The columns of a product line by name; each value is the column's 1-based
// number, as the header (kHeaderNamesUtf8) lists them.
enum class Col : int {
    kItemId = 1,              // 商品ID
    kProductName = 2,         // 商品名
    kBrand = 3,               // ブランド
    kCategory = 4,            // カテゴリ
    kSeason = 5,              // シーズン
    kTheme = 6,               // テーマ
    kColour = 7,              // 色
    kSize = 8,                // サイズ
    kTags = 9,                // 商品関連タグ
    kReferencePrice = 10,     // 参考価格
    kPrice = 11,              // 価格
    kPriceNote = 12,          // 価格備考
    kBrandNumber = 13,        // ブランド品番
    kListingDate = 14,        // 商品出品日
    kDeadline = 15,           // 購入期限
    kPurchasePlace = 16,      // 買付地
    kDispatchPlace = 17,      // 発送地
    kPayment = 18,            // お支払い方法
    kSeller = 19,             // 出品者
    kSellerId = 20,           // 出品者ID
    kSellerRegion = 21,       // 登録地域
    kSellerSince = 22,        // 登録日
    kSellerListings = 23,     // 出品商品数
    kSellerFollowers = 24,    // フォロワー数
    kShopRating = 25,         // ショップ評価
    kSatisfied = 26,          // 満足数
    kNeutral = 27,            // どちらでもない数
    kDissatisfied = 28,       // 不満数
    kAccessCount = 29,        // アクセス数
    kWishCount = 30,          // 欲しい物登録数
    kReviewCount = 31,        // レビュー・口コミ数
    kInquiryCount = 32,       // お問い合わせ数
    kFirstPicture = 33,       // 商品画像1; 商品画像2 to 商品画像20 follow
    kSellerPageAddress = 53,  // 出品者ページURL
    kItemPageAddress = 54,    // ページURL
};

// The picture columns: kPictureCount of them from Col::kFirstPicture on.
inline constexpr int kPictureCount = 20;

// The column of picture `number` (1 to kPictureCount).
constexpr Col PictureColumn(int number) {
    return static_cast<Col>(static_cast<int>(Col::kFirstPicture) + number - 1);
}

// A shortened line ends before the first picture column.
inline constexpr int kPartialLineFieldCount = static_cast<int>(Col::kFirstPicture);

static_assert(static_cast<int>(PictureColumn(kPictureCount)) + 1 ==
              static_cast<int>(Col::kSellerPageAddress));
static_assert(static_cast<int>(Col::kItemPageAddress) == kColumnCount);

// The 54 columns of one product line, CP932 texts without line breaks;
// an absent value is empty.
struct ProductRecord {
    std::array<std::string, kColumnCount> fields;

    std::string& Column(Col column) { return Column(static_cast<int>(column)); }
    const std::string& Column(Col column) const { return Column(static_cast<int>(column)); }
    // Column by its 1-based number, as the header numbers them.
    std::string& Column(int number) { return fields[static_cast<size_t>(number - 1)]; }
    const std::string& Column(int number) const { return fields[static_cast<size_t>(number - 1)]; }
};

// The header names in UTF-8, in column order.
extern const std::array<std::string_view, kColumnCount> kHeaderNamesUtf8;

// The header line in CP932, without its line end.
const std::string& HeaderLine();

// The byte order mark that starts a UTF-8 CSV file.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Appends the field between double quotes, each double quote inside doubled
// and each control byte (below 0x20) other than a tab left out.
void AppendQuotedField(std::string& line, std::string_view field);

// The 54 fields quoted and joined by ",", without the line end.
std::string ComposeProductLine(const ProductRecord& record);

// What a listing entry without a product page of its own contributes.
struct PartialListing {
    std::string Id;        // Col::kItemId
    std::string Name;      // Col::kProductName, the marker text already in front
    std::string Deadline;  // Col::kDeadline
    std::string Dispatch;  // Col::kDispatchPlace
};

// The shortened line: 33 quoted fields (up to the first picture column),
// without the line end.
std::string ComposePartialListingLine(const PartialListing& entry);

}  // namespace zelvo

// One product's CSV line, and the file the lines go to.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/retrieval_job.h"
#include "platform/files.h"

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

// The running job's output file. Each line goes to the file in one write,
// followed by CR LF; a line that cannot be written whole is cut off again,
// so the file always ends after its last whole line. Nothing is buffered in
// the program, so the lines written stay whatever happens later.
// Lines are given in CP932; a UTF-8 file gets them converted (through the
// calling thread's UserDefinedCodes, if any) and starts with a byte order mark.
class CsvFile {
public:
    explicit CsvFile(CsvEncoding encoding = CsvEncoding::kShiftJis) : encoding_(encoding) {}
    ~CsvFile();
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    // Creates the file or empties an existing one. Returns false (see Error())
    // when it cannot.
    bool Open(const std::string& path);
    // Opens an existing file to go on writing after its first `keep` bytes
    // (its whole lines); anything after them is cut off.
    bool Reopen(const std::string& path, size_t keep);
    bool IsOpen() const { return file_.IsOpen(); }
    CsvEncoding encoding() const { return encoding_; }
    // Writes `line` (CP932) and CR LF. Returns false (see Error()) when the
    // file is not open or the write fails.
    bool WriteLine(std::string_view line);
    // Writes the header line, after the byte order mark in a UTF-8 file.
    bool WriteHeader();
    // Returns false when closing reports an error (data may be lost).
    bool Close();
    // The system's reason for the last failure, in English.
    const std::string& Error() const { return error_; }
    // The file last opened.
    const std::string& path() const { return path_; }

private:
    void DropPartialLine();
    bool WriteBytes(std::string_view bytes);

    CsvEncoding encoding_;
    platform::File file_;
    size_t size_ = 0;  // bytes of whole lines written
    std::string error_;
    std::string path_;
};

bool WriteHeaderLine(CsvFile& file);

// What a CSV file written by a job holds: the length of its whole lines (a
// line cut short by a crash is not counted) and the item ID (first field,
// unquoted, in CP932) of each line after the header, in order. A file in the
// other encoding than `encoding` has no header.
struct WrittenLines {
    size_t whole_bytes = 0;
    bool has_header = false;
    std::vector<std::string> item_ids;
};
WrittenLines ReadWrittenLines(std::string_view bytes,
                              CsvEncoding encoding = CsvEncoding::kShiftJis);
bool WriteProductLine(CsvFile& file, const ProductRecord& record);

}  // namespace zelvo

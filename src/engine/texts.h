// The engine's own Japanese texts, converted to CP932 once.
#pragma once

#include <string>

namespace zelvo {

struct Texts {
    std::string currentItems;    // 最新商品
    std::string salesRecord;     // 注文実績
    std::string sellerIdOpen;    // 出品者ID [
    std::string info;            // 情報
    std::string about;           // 約
    std::string itemsReading;    // 件 取得中
    std::string allCategories;   // 全カテゴリ
    std::string matchCount;      // 該当件数
    std::string itemsUnit;       // 件
    std::string lastPageLink;    // >最後<
    std::string requestListing;  // 【指名レスポンス出品】
    std::string deadlineLabel;   // 購入期限：
    std::string closingQuote;    // ” (full width), in place of "&quot;"
    std::string waiting;         // 　接続待ち (a full-width blank first)
};

// Built on first use, then shared read-only by every thread.
const Texts& SjisTexts();

}  // namespace zelvo

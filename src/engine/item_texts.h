// The Japanese texts that the item page extraction looks for or writes,
// converted to CP932 once.
#pragma once

#include <string>

namespace zelvo {

struct ItemTexts {
    // Labels of the "<dt" lines marked "pt1" or "pt2".
    std::string brand;          // ブランド
    std::string category;       // カテゴリ
    std::string season;         // シーズン
    std::string theme;          // テーマ
    std::string brandNumber;    // ブランド品番
    std::string deadline;       // 購入期限
    std::string purchasePlace;  // 買付地
    std::string dispatchPlace;  // 発送地
    std::string payment;        // お支払い方法
    // Markers in converted lines.
    std::string relatedTags;     // 関連するタグ, on the "detail_main_ttl" line of the tags
    std::string commentHeading;  // >商品コメント<, the "<h3" heading that ends the walk
    std::string noDuty;          // 関税負担なし, kept as the whole price note
    // Separators and replacements.
    std::string categorySeparator;  // ≫
    std::string listSeparator;      // 、
    std::string waveDash;           // ～
    std::string rightQuote;         // ”
    std::string ideographicSpace;   // (U+3000)
    // Words removed from the seller's figures and the product's counts.
    std::string access;        // アクセス:
    std::string wish;          // ほしいもの登録:
    std::string favourite;     // お気に入りアイテム登録:
    std::string listed;        // 出品数
    std::string registered;    // 登録
    std::string followers;     // フォロワー
    std::string satisfied;     // 満足
    std::string neutral;       // 普通
    std::string dissatisfied;  // 不満
    std::string reviews;       // レビュー・口コミ
    std::string inquiries;     // お問い合わせ
};

// Built on first use, then shared read-only by every thread.
const ItemTexts& ItemSjisTexts();

}  // namespace zelvo

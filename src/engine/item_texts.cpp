/*
 * Builds the shared ItemTexts on the first call and hands every caller a reference to that one
 * object. Each Japanese label, marker, separator and removable word goes through Sjis once, so the
 * rules compare page text against ready-made byte strings and never convert a text of their own.
 */
#include "engine/item_texts.h"

#include "text/cp932_text.h"

namespace zelvo {

const ItemTexts& ItemSjisTexts() {
    // A function-local static: C++ initialises it exactly once, even when several threads make the
    // first call together, and it lives until the program ends.
    static const ItemTexts texts{
        .brand = Sjis("ブランド"),
        .category = Sjis("カテゴリ"),
        .season = Sjis("シーズン"),
        .theme = Sjis("テーマ"),
        .brandNumber = Sjis("ブランド品番"),
        .deadline = Sjis("購入期限"),
        .purchasePlace = Sjis("買付地"),
        .dispatchPlace = Sjis("発送地"),
        .payment = Sjis("お支払い方法"),
        .relatedTags = Sjis("関連するタグ"),
        .commentHeading = Sjis(">商品コメント<"),
        .noDuty = Sjis("関税負担なし"),
        .categorySeparator = Sjis("≫"),
        .listSeparator = Sjis("、"),
        .waveDash = Sjis("～"),
        .rightQuote = Sjis("”"),
        .ideographicSpace = Sjis("\u3000"),
        .access = Sjis("アクセス:"),
        .wish = Sjis("ほしいもの登録:"),
        .favourite = Sjis("お気に入りアイテム登録:"),
        .listed = Sjis("出品数"),
        .registered = Sjis("登録"),
        .followers = Sjis("フォロワー"),
        .satisfied = Sjis("満足"),
        .neutral = Sjis("普通"),
        .dissatisfied = Sjis("不満"),
        .reviews = Sjis("レビュー・口コミ"),
        .inquiries = Sjis("お問い合わせ"),
    };
    return texts;
}

}  // namespace zelvo

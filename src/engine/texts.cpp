/*
 * Converts each text once, when the static is first initialised; the entries fill the fields of
 * Texts in declaration order, so a new field needs its entry at the same place here.
 */
#include "engine/texts.h"

#include "text/cp932_text.h"

namespace zelvo {

const Texts& SjisTexts() {
    static const Texts texts{
        Sjis("最新商品"),
        Sjis("注文実績"),
        Sjis("出品者ID ["),
        Sjis("情報"),
        Sjis("約"),
        Sjis("件 取得中"),
        Sjis("全カテゴリ"),
        Sjis("該当件数"),
        Sjis("件"),
        Sjis(">最後<"),
        Sjis("【指名レスポンス出品】"),
        Sjis("購入期限："),
        Sjis("”"),
        Sjis("　接続待ち "),
    };
    return texts;
}

}  // namespace zelvo

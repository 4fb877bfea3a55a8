#include "engine/product_record.h"

#include "text/cp932_text.h"

namespace zelvo {

const std::array<std::string_view, kColumnCount> kHeaderNamesUtf8 = {
    "商品ID",
    "商品名",
    "ブランド",
    "カテゴリ",
    "シーズン",
    "テーマ",
    "色",
    "サイズ",
    "商品関連タグ",
    "参考価格",
    "価格",
    "価格備考",
    "ブランド品番",
    "商品出品日",
    "購入期限",
    "買付地",
    "発送地",
    "お支払い方法",
    "出品者",
    "出品者ID",
    "登録地域",
    "登録日",
    "出品商品数",
    "フォロワー数",
    "ショップ評価",
    "満足数",
    "どちらでもない数",
    "不満数",
    "アクセス数",
    "欲しい物登録数",
    "レビュー・口コミ数",
    "お問い合わせ数",
    "商品画像1",
    "商品画像2",
    "商品画像3",
    "商品画像4",
    "商品画像5",
    "商品画像6",
    "商品画像7",
    "商品画像8",
    "商品画像9",
    "商品画像10",
    "商品画像11",
    "商品画像12",
    "商品画像13",
    "商品画像14",
    "商品画像15",
    "商品画像16",
    "商品画像17",
    "商品画像18",
    "商品画像19",
    "商品画像20",
    "出品者ページURL",
    "ページURL",
};

const std::string& HeaderLine() {
    static const std::string line = [] {
        std::string out;
        for (std::string_view name : kHeaderNamesUtf8) {
            if (!out.empty()) out.push_back(',');
            AppendQuotedField(out, Utf8ToCp932(name));
        }
        return out;
    }();
    return line;
}

void AppendQuotedField(std::string& line, std::string_view field) {
    line.push_back('"');
    // Neither a double quote nor a byte below 0x20 occurs as a CP932 trail byte
    // (those are 0x40 and up), so bytewise doubling and dropping are safe.
    for (char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        // A control byte from a page would end the line early for some readers
        // (CR, LF, NUL) or show as garbage; a tab is ordinary text in a cell.
        if (byte < 0x20 && c != '\t') continue;
        if (c == '"') line.push_back('"');
        line.push_back(c);
    }
    line.push_back('"');
}

std::string ComposeProductLine(const ProductRecord& record) {
    std::string line;
    line.reserve(1024);
    for (const std::string& field : record.fields) {
        if (!line.empty()) line.push_back(',');
        AppendQuotedField(line, field);
    }
    return line;
}

std::string ComposePartialListingLine(const PartialListing& entry) {
    std::array<std::string_view, kPartialLineFieldCount> fields{};
    const auto at = [&fields](Col column) -> std::string_view& {
        return fields[static_cast<size_t>(column) - 1];
    };
    at(Col::kItemId) = entry.Id;
    at(Col::kProductName) = entry.Name;
    at(Col::kDeadline) = entry.Deadline;
    at(Col::kDispatchPlace) = entry.Dispatch;
    std::string line;
    for (std::string_view field : fields) {
        if (!line.empty()) line.push_back(',');
        AppendQuotedField(line, field);
    }
    return line;
}

}  // namespace zelvo

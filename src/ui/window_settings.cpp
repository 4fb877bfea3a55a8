#include "ui/window_settings.h"

#include "text/cp932_search.h"
#include "text/cp932_text.h"

namespace zelvo {

std::string SettingsText(std::string_view utf8) {
    std::string text = Trim(utf8);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return Utf8ToCp932(text);
}

namespace {

// The save dialog's file type last chosen: "shift-jis" or "utf-8".
constexpr std::string_view kCsvEncodingKey = "CsvEncoding";

constexpr std::string_view kCondition[] = {"Condition1", "Condition2", "Condition3", "Condition4",
                                           "Condition5"};

}  // namespace

void PutConfig(IniFile& ini, const JobInputs& in) {
    const auto text = [&ini](std::string_view key, const std::string& value) {
        ini.Set(kConfigSection, key, SettingsText(value));
    };
    const auto number = [&ini](std::string_view key, int value) {
        ini.Set(kConfigSection, key, std::to_string(value));
    };
    const auto flag = [&ini](std::string_view key, bool value) {
        ini.Set(kConfigSection, key, value ? "1" : "0");
    };
    text("Word", in.word);
    text("PriceMin", in.price_min);
    text("PriceMax", in.price_max);
    text("Seller", in.seller);
    text("ImageDir", in.image_dir);
    number("Info", in.info);
    number("Order", in.order);
    number("Category", in.top_category);
    const bool conditions[] = {in.sale, in.ready_to_ship, in.exclude_no_brand, in.no_duty,
                               in.include_unavailable};
    for (size_t i = 0; i < std::size(kCondition); ++i) flag(kCondition[i], conditions[i]);
    flag("CheckSeller", in.seller_mode);
    flag("CheckImage", in.save_images);
    size_t nodes = 0;  // in display order: each second-level node, then its children
    for (const CategoryNode& second : in.tree) nodes += 1 + second.children.size();
    std::string pattern(nodes, '0');
    for (const int index : in.ticked) {
        if (index >= 0 && static_cast<size_t>(index) < pattern.size()) {
            pattern[static_cast<size_t>(index)] = '1';
        }
    }
    ini.Set(kConfigSection, "TreeList", pattern);
    ini.Set(kConfigSection, kCsvEncodingKey, CsvEncodingName(in.encoding));
}

JobInputs GetConfig(const IniFile& ini) {
    JobInputs in;
    const auto text = [&ini](std::string_view key) {
        return Cp932ToUtf8(ini.GetOr(kConfigSection, key, ""));
    };
    in.word = text("Word");
    in.price_min = text("PriceMin");
    in.price_max = text("PriceMax");
    in.seller = text("Seller");
    in.image_dir = text("ImageDir");
    in.info = ini.GetInt(kConfigSection, "Info", 0);
    in.order = ini.GetInt(kConfigSection, "Order", 0);
    in.top_category = ini.GetInt(kConfigSection, "Category", 0);
    bool* const conditions[] = {&in.sale, &in.ready_to_ship, &in.exclude_no_brand, &in.no_duty,
                                &in.include_unavailable};
    for (size_t i = 0; i < std::size(kCondition); ++i) {
        *conditions[i] = ini.GetBool(kConfigSection, kCondition[i], false);
    }
    in.seller_mode = ini.GetBool(kConfigSection, "CheckSeller", false);
    in.save_images = ini.GetBool(kConfigSection, "CheckImage", false);
    in.encoding = CsvEncodingNamed(ini.GetOr(kConfigSection, kCsvEncodingKey, ""))
                      .value_or(CsvEncoding::kShiftJis);
    const std::string pattern = ini.GetOr(kConfigSection, "TreeList", "");
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '1') in.ticked.push_back(static_cast<int>(i));
    }
    return in;
}

}  // namespace zelvo

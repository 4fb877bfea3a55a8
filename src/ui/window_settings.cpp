/*
 * Converts between JobInputs and the Config section. PutConfig writes texts through SettingsText
 * (CP932), numbers in decimal, flags as "1"/"0", the ticks as a pattern string and the encoding by
 * name. GetConfig reads each key back, using an empty text, 0, false or Shift-JIS when a key is
 * missing or an encoding name is unknown.
 */
#include "ui/window_settings.h"

#include "text/cp932_search.h"
#include "text/cp932_text.h"

namespace zelvo {

std::string SettingsText(std::string_view utf8) {
    std::string text = Trim(utf8);
    for (char& c : text) {
        // The cast keeps the bytes of multibyte UTF-8 sequences (0x80 and up) from reading as
        // negative and being blanked.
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
    text("Word", in.Word);
    text("PriceMin", in.PriceMin);
    text("PriceMax", in.PriceMax);
    text("Seller", in.Seller);
    text("ImageDir", in.ImageDir);
    number("Info", in.Info);
    number("Order", in.Order);
    number("Category", in.Category);
    const bool conditions[] = {in.Condition1, in.Condition2, in.Condition3, in.Condition4,
                               in.Condition5};
    // kCondition and conditions both have five entries, so index i pairs key ConditionN with field
    // ConditionN.
    for (size_t i = 0; i < std::size(kCondition); ++i) flag(kCondition[i], conditions[i]);
    flag("CheckSeller", in.CheckSeller);
    flag("CheckImage", in.CheckImage);
    size_t nodes = 0;  // in display order: each second-level node, then its children
    // Example: two second-level nodes with 3 and 0 children give 1+3+1+0 = 5 characters.
    for (const CategoryNode& second : in.CategoryTree) nodes += 1 + second.children.size();
    std::string pattern(nodes, '0');
    // With CategoryList {0, 4, 7} the pattern becomes "10001": 7 is past the end and is dropped.
    // An empty tree stores an empty TreeList.
    for (const int index : in.CategoryList) {
        if (index >= 0 && static_cast<size_t>(index) < pattern.size()) {
            pattern[static_cast<size_t>(index)] = '1';
        }
    }
    ini.Set(kConfigSection, "TreeList", pattern);
    ini.Set(kConfigSection, kCsvEncodingKey, CsvEncodingName(in.Encoding));
}

JobInputs GetConfig(const IniFile& ini) {
    JobInputs in;
    const auto text = [&ini](std::string_view key) {
        return Cp932ToUtf8(ini.GetOr(kConfigSection, key, ""));
    };
    in.Word = text("Word");
    in.PriceMin = text("PriceMin");
    in.PriceMax = text("PriceMax");
    in.Seller = text("Seller");
    in.ImageDir = text("ImageDir");
    // Stored as it is, with no range check here.
    in.Info = ini.GetInt(kConfigSection, "Info", 0);
    in.Order = ini.GetInt(kConfigSection, "Order", 0);
    in.Category = ini.GetInt(kConfigSection, "Category", 0);
    bool* const conditions[] = {&in.Condition1, &in.Condition2, &in.Condition3, &in.Condition4,
                                &in.Condition5};
    for (size_t i = 0; i < std::size(kCondition); ++i) {
        *conditions[i] = ini.GetBool(kConfigSection, kCondition[i], false);
    }
    in.CheckSeller = ini.GetBool(kConfigSection, "CheckSeller", false);
    in.CheckImage = ini.GetBool(kConfigSection, "CheckImage", false);
    in.Encoding = CsvEncodingNamed(ini.GetOr(kConfigSection, kCsvEncodingKey, ""))
                      .value_or(CsvEncoding::kShiftJis);
    const std::string pattern = ini.GetOr(kConfigSection, "TreeList", "");
    // Example: "0101" gives CategoryList {1, 3}. Any character other than '1' counts as unticked.
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '1') in.CategoryList.push_back(static_cast<int>(i));
    }
    return in;
}

}  // namespace zelvo

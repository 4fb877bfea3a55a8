#include "engine/job_settings.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"
#include "settings/ini_file.h"
#include "text/cp932_search.h"

namespace zelvo {
namespace {

constexpr std::string_view kSection = "Job";
constexpr std::string_view kTreeSection = "Tree";
constexpr int kFormat = 1;

// Bytes that a settings line would lose (blanks at its ends, line breaks)
// or misread ("%") become "%XX"; every other byte, CP932 included, stays.
std::string Encode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || byte == '%') {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Decode(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && HexValue(value[i + 1]) >= 0 &&
            HexValue(value[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(value[i + 1]) * 16 + HexValue(value[i + 2])));
            i += 2;
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

void Put(IniFile& ini, std::string_view key, std::string_view value) {
    ini.Set(kSection, key, Encode(value));
}
void Put(IniFile& ini, std::string_view key, long long value) {
    ini.Set(kSection, key, std::to_string(value));
}

std::string Get(const IniFile& ini, std::string_view key) {
    return Decode(ini.GetOr(kSection, key, ""));
}
int GetInt(const IniFile& ini, std::string_view key) {
    return ini.GetInt(kSection, key, 0);
}

// The last line of the file: the number of bytes before it and their CRC-32,
// so that a file cut short anywhere, or changed, reads as not whole.
constexpr std::string_view kCheckKey = "Check=";
constexpr std::string_view kLineEnd = "\r\n";

std::uint32_t Crc32(std::string_view bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string CheckLine(std::string_view before) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(Crc32(before)));
    return std::string(kCheckKey) + std::to_string(before.size()) + "," + crc +
           std::string(kLineEnd);
}

// The text before the check line, when the text ends in a check line that
// matches it; nullopt otherwise (a file cut short, changed, or written before
// the check line was).
std::optional<std::string_view> CheckedBody(std::string_view text) {
    if (text.size() < kLineEnd.size() || text.substr(text.size() - kLineEnd.size()) != kLineEnd) {
        return std::nullopt;
    }
    const size_t previous_end = text.rfind('\n', text.size() - kLineEnd.size() - 1);
    const size_t start = previous_end == std::string_view::npos ? 0 : previous_end + 1;
    const std::string_view body = text.substr(0, start);
    if (text.substr(start) != CheckLine(body)) return std::nullopt;
    return body;
}

}  // namespace

std::string PartialCsvPath(const std::string& csv_path) {
    return csv_path + ".part";
}

std::string JobSettingsPath(const std::string& csv_path) {
    return csv_path + ".job";
}

std::string SerializeJobSettings(const RetrievalJob& job, bool lines_in_target) {
    IniFile ini;
    Put(ini, "Format", kFormat);
    Put(ini, "LinesInTarget", lines_in_target ? 1 : 0);
    Put(ini, "CsvPath", job.CsvPath);
    // Absent in files written before UTF-8 files could be chosen: Shift-JIS.
    if (job.Encoding == CsvEncoding::kUtf8) Put(ini, "Encoding", CsvEncodingName(job.Encoding));
    Put(ini, "CheckSeller", job.CheckSeller ? 1 : 0);
    Put(ini, "Seller", job.Seller);
    Put(ini, "Info", job.Info);
    Put(ini, "Word", job.Word);
    if (!job.WordUtf8.empty()) Put(ini, "WordUtf8", job.WordUtf8);
    Put(ini, "PriceMin", job.PriceMin);
    Put(ini, "PriceMax", job.PriceMax);
    Put(ini, "Order", job.Order);
    const bool conditions[] = {job.Condition1, job.Condition2, job.Condition3, job.Condition4,
                               job.Condition5};
    for (int i = 0; i < 5; ++i) {
        Put(ini, "Condition" + std::to_string(i + 1), conditions[i] ? 1 : 0);
    }
    Put(ini, "Category", job.Category);
    Put(ini, "CategoryName", job.CategoryName);
    Put(ini, "CategoryList", CategoryListText(job.CategoryList));
    Put(ini, "TopCategoryCode", job.TopCategoryCode);
    Put(ini, "CheckImage", job.CheckImage ? 1 : 0);
    Put(ini, "ImageDir", job.ImageDir);
    // One node a line: level, parent, code, caption.
    for (size_t i = 0; i < job.CategoryTree.size(); ++i) {
        const CategoryTreeNode& node = job.CategoryTree[i];
        ini.Set(kTreeSection, "Node" + std::to_string(i),
                std::to_string(node.Level) + "," + std::to_string(node.Parent) + "," +
                    std::to_string(node.CategoryCode) + "," + Encode(node.Text));
    }
    std::string text = ini.Text();
    text += CheckLine(text);
    return text;
}

std::optional<StoredJob> ParseJobSettings(const std::string& text) {
    const std::optional<std::string_view> body = CheckedBody(text);
    if (!body) return std::nullopt;
    IniFile ini;
    // Values whole: a deep folder or a keyword of many encoded bytes is longer
    // than the cut that the user's settings file gets.
    ini.Parse(*body, std::string::npos);
    if (ini.GetInt(kSection, "Format", 0) != kFormat) return std::nullopt;
    StoredJob stored;
    RetrievalJob& job = stored.job;
    stored.lines_in_target = GetInt(ini, "LinesInTarget") == 1;
    job.CsvPath = Get(ini, "CsvPath");
    const std::string encoding = Get(ini, "Encoding");
    // Shift-JIS goes without the key; anything but UTF-8 was written by a
    // later version: not a job this one can finish.
    if (!encoding.empty()) {
        if (CsvEncodingNamed(encoding) != CsvEncoding::kUtf8) return std::nullopt;
        job.Encoding = CsvEncoding::kUtf8;
    }
    job.CheckSeller = GetInt(ini, "CheckSeller") == 1;
    job.Seller = Get(ini, "Seller");
    job.Info = GetInt(ini, "Info");
    job.Word = Get(ini, "Word");
    job.WordUtf8 = Get(ini, "WordUtf8");  // absent in files of earlier versions
    job.PriceMin = Get(ini, "PriceMin");
    job.PriceMax = Get(ini, "PriceMax");
    job.Order = GetInt(ini, "Order");
    bool* conditions[] = {&job.Condition1, &job.Condition2, &job.Condition3, &job.Condition4,
                          &job.Condition5};
    for (int i = 0; i < 5; ++i)
        *conditions[i] = GetInt(ini, "Condition" + std::to_string(i + 1)) == 1;
    job.Category = GetInt(ini, "Category");
    job.CategoryName = Get(ini, "CategoryName");
    job.CategoryList = CategoryListIndices(Get(ini, "CategoryList"));
    job.TopCategoryCode = Get(ini, "TopCategoryCode");
    job.CheckImage = GetInt(ini, "CheckImage") == 1;
    job.ImageDir = Get(ini, "ImageDir");
    for (size_t i = 0;; ++i) {
        const std::optional<std::string> line = ini.Get(kTreeSection, "Node" + std::to_string(i));
        if (!line) break;
        // level,parent,code,caption: the caption is last, so it may hold commas.
        const std::string_view text = *line;
        const size_t a = text.find(',');
        const size_t b = a == std::string_view::npos ? a : text.find(',', a + 1);
        const size_t c = b == std::string_view::npos ? b : text.find(',', b + 1);
        if (c == std::string_view::npos) return std::nullopt;
        const std::string code(text.substr(b + 1, c - b - 1));
        job.CategoryTree.push_back({ToIntOr(text.substr(0, a), 0), Decode(text.substr(c + 1)),
                                    ToIntOr(text.substr(a + 1, b - a - 1), -1),
                                    std::strtoll(code.c_str(), nullptr, 10)});
    }
    if (job.CsvPath.empty()) return std::nullopt;
    return stored;
}

std::optional<StoredJob> LoadJobSettings(const std::string& csv_path) {
    // Read with the system's calls: a stream throws on a folder in its place.
    int error = 0;
    std::string text;
    if (!platform::ReadFile(JobSettingsPath(csv_path), text, error)) return std::nullopt;
    return ParseJobSettings(text);
}

bool SaveJobSettings(const RetrievalJob& job, bool lines_in_target, std::string& error) {
    const std::string path = JobSettingsPath(job.CsvPath);
    const std::string temporary = path + ".new";
    // The CSV file by its absolute path, so that a resume from another
    // folder can tell that the settings are that file's.
    RetrievalJob stored = job;
    std::error_code ec;
    const std::filesystem::path absolute =
        std::filesystem::absolute(platform::PathFromUtf8(job.CsvPath), ec);
    if (!ec) stored.CsvPath = platform::Utf8FromPath(absolute.lexically_normal());
    const std::string text = SerializeJobSettings(stored, lines_in_target);
    int failed = 0;
    platform::File file = platform::File::Open(temporary, platform::File::Access::kWriteNew, failed,
                                               platform::File::Links::kRefuse);
    bool ok = file.IsOpen() && file.WriteAll(text, failed);
    if (file.IsOpen()) {
        if (!ok && failed == 0) failed = EIO;
        int sync_error = 0;
        if (!file.Sync(sync_error) && ok) {
            ok = false;
            failed = sync_error;
        }
        int close_error = 0;
        if (!file.Close(close_error) && ok) {
            ok = false;
            failed = close_error;
        }
    }
    ok = ok && platform::RenameReplacing(temporary, path, failed);
    if (!ok) {
        error = "cannot write " + path + ": " + platform::SystemErrorText(failed);
        platform::RemoveFile(temporary);
    }
    return ok;
}

std::vector<int> CategoryListIndices(std::string_view category_list) {
    std::vector<std::string> pieces;
    SplitText(category_list, ",", pieces);
    std::vector<int> indices;
    for (const std::string& piece : pieces) {
        const int index = ToIntOr(piece, -1);
        if (index >= 0) indices.push_back(index);
    }
    return indices;
}

std::string CategoryListText(const std::vector<int>& indices) {
    std::string text;
    for (const int index : indices) text += std::to_string(index) + ",";
    return text;
}

}  // namespace zelvo

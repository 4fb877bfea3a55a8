/*
 * Checks properties the engine's readers and writers must keep for any input: item page extraction
 * and its CSV line, seller figures, listing and category page readers, settings and job settings
 * files, and the CP932 text routines. Each Run function feeds the input to the code under test.
 * Some first carve it with Bytes into smaller texts, numbers and flags. Results are compared with
 * an independent reference written here, or sent through a write-then-read round trip. Any broken
 * property reaches Fail, which throws CheckFailure with a message and a printable view of the
 * bytes involved. Targets names each Run function, and FindTarget looks one up by that name.
 */
#include "fuzz/fuzz_checks.h"

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/category_page_reader.h"
#include "catalogue/category_pages.h"
#include "engine/csv_file.h"
#include "engine/item_extraction.h"
#include "engine/item_page.h"
#include "engine/job_settings.h"
#include "engine/product_record.h"
#include "engine/search_crawl.h"
#include "engine/seller_crawl.h"
#include "platform/stop_request.h"
#include "settings/ini_file.h"
#include "settings/market_settings.h"
#include "text/cp932_search.h"
#include "text/cp932_text.h"
#include "text/page_lines.h"
#include "ui/window_settings.h"
#include "web/marketplace.h"

namespace zelvo::fuzz {
namespace {

// Fixed inputs to extraction and address building, so every check knows what the ID and addresses
// must come out as. kBase ends with a slash, and ExpectSafeItemId relies on that when it cuts
// "item/" from an address.
constexpr std::string_view kBase = "https://www.zelvo.test/";
constexpr std::string_view kItemId = "10000001";
constexpr std::string_view kPictureFolder = "/pictures/";

// Up to 120 bytes of `bytes`, with every byte outside printable ASCII as \xNN.
std::string Shown(std::string_view bytes) {
    // Builds a quoted view that stays printable. It stops after 120 input bytes, so a huge input
    // gives a short message.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size() && i < 120; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Backslash and double quote are escaped as well, so the view is unambiguous inside its
        // own quotes. A line feed, for instance, shows as \x0a.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
            out.push_back(static_cast<char>(byte));
        } else {
            // High nibble first, then low, as two lowercase hex digits.
            out.append("\\x").push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    // When the input was cut at 120 bytes, "..." after the closing quote marks the cut.
    out += bytes.size() > 120 ? "\"..." : "\"";
    return out;
}

// Every failed check ends here. The detail is joined as "what: detail" only when it is non-empty.
[[noreturn]] void Fail(std::string_view what, std::string_view detail = {}) {
    std::string message(what);
    if (!detail.empty()) message.append(": ").append(detail);
    throw CheckFailure(message);
}

// Fails with the message and the detail that follow the condition; they are
// only built when it does not hold (most checks run millions of times).
#define EXPECT_OR_FAIL(holds, ...)       \
    do {                                 \
        if (!(holds)) Fail(__VA_ARGS__); \
    } while (false)

// A lone CR or a lone LF counts as a break, as does the pair.
bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// The field as a written line carries it: control bytes other than a tab left out.
std::string AsWritten(std::string_view field) {
    // Drops bytes 0x00 to 0x1F except tab, which includes CR and LF. Bytes 0x20 and above pass
    // unchanged, so multibyte CP932 or UTF-8 text is kept whole.
    std::string out;
    for (char c : field) {
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out.push_back(c);
    }
    return out;
}

// The fields of a line of quoted fields joined by ","; nullopt unless every
// field is quoted, with each double quote inside doubled.
std::optional<std::vector<std::string>> ParseQuotedLine(std::string_view line) {
    // Each round reads one quoted field, then expects a comma or the end. For example, "a""b","c"
    // gives a"b and c. An empty line, a missing closing quote, or any byte between a closing quote
    // and the next comma gives nullopt.
    std::vector<std::string> fields;
    size_t i = 0;
    while (true) {
        if (i >= line.size() || line[i] != '"') return std::nullopt;
        std::string field;
        for (++i;; ++i) {
            if (i >= line.size()) return std::nullopt;
            if (line[i] == '"') {
                // A doubled quote stands for one quote inside the field; a single quote closes the
                // field.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field.push_back('"');
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            field.push_back(line[i]);
        }
        fields.push_back(std::move(field));
        // The end right after a closing quote ends the line. A trailing comma fails at the loop
        // head on the next round, because no opening quote follows it.
        if (i == line.size()) return fields;
        if (line[i] != ',') return std::nullopt;
        ++i;
    }
}

// A line of `count` quoted fields that read back as `expected` (as written).
void ExpectQuotedLine(std::string_view line, const std::vector<std::string_view>& expected) {
    // This is checked before parsing, because the parser would take a CR or LF as ordinary field
    // content.
    EXPECT_OR_FAIL(!HasLineBreak(line), "a line break inside a line", Shown(line));
    const std::optional<std::vector<std::string>> fields = ParseQuotedLine(line);
    EXPECT_OR_FAIL(fields.has_value(), "a line that is not quoted fields", Shown(line));
    EXPECT_OR_FAIL(fields->size() == expected.size(),
                   "a line of " + std::to_string(fields->size()) + " fields", Shown(line));
    for (size_t i = 0; i < expected.size(); ++i) {
        // Each field must read back as AsWritten of the expected text: a written line may drop
        // control bytes other than tab, and nothing else.
        EXPECT_OR_FAIL((*fields)[i] == AsWritten(expected[i]),
                       "field " + std::to_string(i + 1) + " reads back as something else",
                       Shown((*fields)[i]) + " for " + Shown(expected[i]));
    }
}

// Decodes each sequence by its lead byte. Leads C0, C1 and F5 to FF are rejected, and trail bytes
// must be 10xxxxxx. The decoded value then rules out overlong three- and four-byte forms, values
// over 0x10FFFF, and surrogates D800 to DFFF. For example, E3 81 82 decodes to 0x3042 and passes,
// while ED A0 80 decodes to 0xD800 and fails.
bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        uint32_t code = lead;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text fails.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if ((byte & 0xC0) != 0x80) return false;
            code = (code << 6) | (byte & 0x3F);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Counts bytes that are not continuation bytes (10xxxxxx). This equals the character count only
// for valid UTF-8, and RunText uses it only then.
size_t Utf8CharCount(std::string_view text) {
    size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// starts[i]: a CP932 character starts at byte i, walking from byte 0; the
// last entry (i == size) is true.
std::vector<bool> CharStarts(std::string_view text) {
    // Walks the text from byte 0: a lead byte with a byte after it takes two bytes, anything else
    // one. For "A", then a lead byte, then its trail byte, the starts are 0, 1 and 3.
    std::vector<bool> starts(text.size() + 1, false);
    size_t i = 0;
    while (i < text.size()) {
        starts[i] = true;
        // A lead byte in the last position stands alone as one byte, so the walk never passes the
        // end.
        i += (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    }
    starts[text.size()] = true;
    return starts;
}

// `count` empty lines, then `input`: the readers that skip the first lines of
// a page see the input where they start looking.
std::string AfterEmptyLines(size_t count, std::string_view input) {
    std::string body(count, '\n');
    body.append(input);
    return body;
}

// Reads pieces of a fuzz input: lengths and flags from its bytes.
class Bytes {
public:
    // Views into the input, consumed from the front; the input must outlive the Bytes object and
    // every Text it returns.
    explicit Bytes(std::string_view input) : rest_(input) {}
    unsigned char Byte() {
        // Past the end, every read gives 0. A short input still yields a full set of values:
        // zeros, false flags and empty texts.
        if (rest_.empty()) return 0;
        const auto byte = static_cast<unsigned char>(rest_.front());
        rest_.remove_prefix(1);
        return byte;
    }
    bool Flag() { return (Byte() & 1) != 0; }
    int Int() {
        uint32_t value = 0;
        // Four bytes, big-endian. A value with its top bit set becomes a negative int, so negative
        // fields are reached too.
        for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
        return static_cast<int>(value);
    }
    long long Long() {
        // Two Ints give the high and low halves. The low half goes through uint32_t so its sign
        // does not spread into the high bits.
        return (static_cast<long long>(Int()) << 32) ^ static_cast<uint32_t>(Int());
    }
    // A text of up to `longest` bytes, its length from one byte (scaled).
    std::string_view Text(size_t longest) {
        // Length byte 255 asks for `longest` and 0 asks for nothing. For example, byte 128 with
        // longest 6 gives 128*6/255 = 3. The length is then capped at what remains of the input.
        const size_t wanted = Byte() * longest / 255;
        const size_t length = std::min(wanted, rest_.size());
        const std::string_view text = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return text;
    }
    // Everything not yet read, returned without consuming it.
    std::string_view Rest() const { return rest_; }

private:
    std::string_view rest_;
};

// ---- item pages

// An item ID as a listing page gives it: its page address keeps to the
// characters of a path, and its pictures stay directly in the picture folder.
void ExpectSafeItemId(std::string_view id) {
    EXPECT_OR_FAIL(!HasLineBreak(id), "a line break in an item ID", Shown(id));
    const std::string address = ItemPageAddress(kBase, id);
    EXPECT_OR_FAIL(address.starts_with(std::string(kBase) + "item/") && address.ends_with("/"),
                   "an item page address outside the item path", Shown(address));
    // The part between kBase plus "item/" (5 bytes) and the closing slash (1 byte). For example,
    // ".../item/10000001/" gives 10000001.
    const std::string_view encoded =
        std::string_view(address).substr(kBase.size() + 5, address.size() - kBase.size() - 6);
    for (char c : encoded) {
        // Percent is allowed as the escape of an encoded byte. Any other byte outside letters,
        // digits, - _ and ~ would be raw in the path.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '~' || c == '%';
        EXPECT_OR_FAIL(plain, "an item page address with a raw byte", Shown(address));
    }
    // Every picture column is filled, so PictureDownloads has all kPictureCount pictures to name
    // after this ID.
    ProductRecord record;
    record.Column(Col::kItemId) = std::string(id);
    for (int number = 1; number <= kPictureCount; ++number) {
        record.Column(PictureColumn(number)) = "https://pictures.zelvo.test/p.jpg";
    }
    const std::vector<DownloadRequest> downloads =
        PictureDownloads(std::string(kPictureFolder), record);
    // All or none: an ID that cannot name files may lose every picture, but never only some of
    // them.
    EXPECT_OR_FAIL(downloads.empty() || downloads.size() == kPictureCount, "some pictures left out",
                   Shown(id));
    for (const DownloadRequest& download : downloads) {
        const std::string_view path = download.path;
        EXPECT_OR_FAIL(path.starts_with(kPictureFolder), "a picture outside its folder",
                       Shown(path));
        const std::string_view name = path.substr(kPictureFolder.size());
        // No separator and no dot-only name, so the file cannot land in another folder.
        EXPECT_OR_FAIL(
            name.find_first_of("/\\") == std::string_view::npos && name != "." && name != "..",
            "a picture outside its folder", Shown(path));
        // Longer than the 7 bytes of a "_NN.jpg" tail, so some stem is left in front of it.
        EXPECT_OR_FAIL(name.ends_with(".jpg") && name.size() > 7,
                       "a picture file name without its ID", Shown(path));
        // A shortened stem (at most 4 bytes over the longest kept one) and "_NN.jpg".
        EXPECT_OR_FAIL(name.size() <= kMaxPictureStemBytes + 4 + 7,
                       "a picture file name too long for a file system", Shown(path));
    }
}

// The page is copied into PageLines and read with a default StopRequest, so extraction depends on
// the page alone.
ProductRecord ExtractPage(std::string_view input) {
    const PageLines page{std::string(input)};
    const StopRequest stop;
    return ExtractItemRecord(page, kItemId, kBase, stop);
}

// 20yy/mm/dd, digits where the format has them.
bool IsListingDate(std::string_view date) {
    // Only the shape is checked: the month and day digits are not range-checked.
    if (date.size() != 10 || !date.starts_with("20") || date[4] != '/' || date[7] != '/') {
        return false;
    }
    for (size_t i : {2, 3, 5, 6, 8, 9}) {
        if (date[i] < '0' || date[i] > '9') return false;
    }
    return true;
}

}  // namespace

void RunItemPage(std::string_view input) {
    const ProductRecord record = ExtractPage(input);
    // Whatever the page holds, the item ID and item page address come from the arguments to
    // ExtractItemRecord, not from the page.
    EXPECT_OR_FAIL(record.Column(Col::kItemId) == kItemId, "another item ID",
                   Shown(record.Column(Col::kItemId)));
    EXPECT_OR_FAIL(record.Column(Col::kItemPageAddress) == ItemPageAddress(kBase, kItemId),
                   "another item page address", Shown(record.Column(Col::kItemPageAddress)));
    std::vector<std::string_view> fields;
    // Columns are numbered from 1 to kColumnCount. The views into record stay valid because record
    // lives to the end of the function.
    for (int number = 1; number <= kColumnCount; ++number) {
        const std::string& field = record.Column(number);
        EXPECT_OR_FAIL(!HasLineBreak(field), "a line break in column " + std::to_string(number),
                       Shown(field));
        fields.push_back(field);
    }
    // The line as a job writes it: the fields, then CR LF.
    const std::string line = ComposeProductLine(record) + "\r\n";
    EXPECT_OR_FAIL(line.ends_with("\r\n"), "a line without CR LF");
    // The CR LF is cut off before parsing, because ExpectQuotedLine rejects any line break.
    ExpectQuotedLine(std::string_view(line).substr(0, line.size() - 2), fields);

    // A resumed job reads the line back: whole, with the product's ID.
    const std::string file = HeaderLine() + "\r\n" + line;
    const WrittenLines written = ReadWrittenLines(file);
    // whole_bytes equal to the file size means the reader took the last line as complete, not as a
    // line cut short.
    EXPECT_OR_FAIL(written.has_header && written.whole_bytes == file.size(),
                   "a written line that does not read back whole");
    EXPECT_OR_FAIL(written.item_ids.size() == 1 && written.item_ids[0] == kItemId,
                   "a written line that reads back with another ID");
}

void RunSellerFigures(std::string_view input) {
    const ProductRecord record = ExtractPage(input);
    const std::string& seller = record.Column(Col::kSellerId);
    // The seller ID is put into an address, so it must hold no slash.
    EXPECT_OR_FAIL(seller.find('/') == std::string::npos, "a seller ID with a /", Shown(seller));
    // The seller page address must be exactly the profile address built from the seller ID, and it
    // must be empty when the ID is.
    EXPECT_OR_FAIL(record.Column(Col::kSellerPageAddress) ==
                       (seller.empty() ? std::string() : SellerProfileAddress(kBase, seller)),
                   "a seller page address that is not the seller's",
                   Shown(record.Column(Col::kSellerPageAddress)));
    const std::string& date = record.Column(Col::kListingDate);
    EXPECT_OR_FAIL(date.empty() || IsListingDate(date), "a listing date out of form", Shown(date));
    // A listing date is only kept together with a first picture.
    EXPECT_OR_FAIL(date.empty() || !record.Column(Col::kFirstPicture).empty(),
                   "a listing date without a picture");
    // Every picture address is empty or https. The addresses fill from picture 1 with no gap:
    // picture N set means picture N-1 is set.
    for (int number = 1; number <= kPictureCount; ++number) {
        const std::string& address = record.Column(PictureColumn(number));
        EXPECT_OR_FAIL(address.empty() || address.starts_with("https:"),
                       "a picture address that is not https", Shown(address));
        EXPECT_OR_FAIL(
            number == 1 || address.empty() || !record.Column(PictureColumn(number - 1)).empty(),
            "a gap between the picture addresses");
    }
    // The listing date alone, from the page's bytes taken as a picture address.
    const std::string alone = ListingDateFromAddress(input, StopRequest{});
    EXPECT_OR_FAIL(alone.empty() || IsListingDate(alone), "a listing date out of form",
                   Shown(alone));
}

// ---- listing pages

void RunListings(std::string_view input) {
    // The search result page.
    const PageLines results{AfterEmptyLines(kResultFirstLine, input)};
    // Whatever number the page shows, the count stays between 0 and kResultCap.
    const int count = ReadResultCount(results);
    EXPECT_OR_FAIL(count >= 0 && count <= kResultCap, "a result count out of range",
                   std::to_string(count));
    // Only lines whose trimmed text starts with syo_i are offered to the ID reader.
    for (size_t i = kResultFirstLine; i < results.size(); ++i) {
        if (TrimView(results[i]).substr(0, 5) != "syo_i") continue;
        if (const std::optional<std::string> id = ReadResultItemId(results[i])) {
            ExpectSafeItemId(*id);
        }
    }

    // The seller's listing pages, their entries as the seller crawl walks them.
    const PageLines page{AfterEmptyLines(kSellerFirstLine, input)};
    EXPECT_OR_FAIL(ReadSellerItemTotal(page) >= 0, "a negative item total");
    EXPECT_OR_FAIL(ReadSellerSalesTotal(page) >= 0, "a negative sales total");
    for (size_t j = kSellerFirstLine; j < page.size(); ++j) {
        const std::string_view line = page[j];
        // An entry opens with a "<p " line marked buyeritem_name. Its next line decides the kind:
        // an "<a " line names a full item, and anything else is a partial listing. A partial
        // listing is read from the lines up to j + 9, hence the Has(j + 9) check.
        if (!LineHeadIs(line, "<p ") || !LineHasMarker(line, "buyeritem_name") || !page.Has(j + 1))
            continue;
        const std::string name_line = ConvertedLine(page[j + 1]);
        if (LineHeadIs(name_line, "<a ")) {
            if (const std::optional<std::string> id = ReadEntryItemId(name_line)) {
                ExpectSafeItemId(*id);
            }
        } else if (page.Has(j + 9)) {
            const PartialListing entry = ReadPartialListing(page, j);
            // Only the four columns a partial listing carries are filled; the others stay empty
            // views, so the composed line must hold empty fields there. Columns count from 1,
            // hence the - 1.
            std::vector<std::string_view> fields(kPartialLineFieldCount);
            fields[static_cast<size_t>(Col::kItemId) - 1] = entry.Id;
            fields[static_cast<size_t>(Col::kProductName) - 1] = entry.Name;
            fields[static_cast<size_t>(Col::kDeadline) - 1] = entry.Deadline;
            fields[static_cast<size_t>(Col::kDispatchPlace) - 1] = entry.Dispatch;
            ExpectQuotedLine(ComposePartialListingLine(entry), fields);
        }
    }
}

// ---- category pages

namespace {

// What the harvest stores: positive codes and names in UTF-8 on one line.
void ExpectName(std::string_view name) {
    EXPECT_OR_FAIL(IsValidUtf8(name), "a category name that is not UTF-8", Shown(name));
    EXPECT_OR_FAIL(!HasLineBreak(name), "a line break in a category name", Shown(name));
}

// A name that the page renderer writes as it stands (see category_pages.h).
bool Renderable(std::string_view name) {
    return !name.empty() && name.find_first_of("<>&") == std::string_view::npos &&
           TrimView(name) == name;
}

}  // namespace

void RunCategoryPages(std::string_view input) {
    const PageLines page{std::string(input)};
    // The page is read as it stands, with no leading empty lines, since this panel reader is not
    // given a first line to skip to.
    const std::vector<Category2Row> second = ReadSecondLevelPanel(page);
    bool renderable = true;
    for (const Category2Row& row : second) {
        EXPECT_OR_FAIL(row.ct1_code > 0 && row.ct2_code > 0, "a code that is not positive");
        ExpectName(row.ct2_name);
        renderable = renderable && Renderable(row.ct2_name);
    }
    // The round trip only runs when every name is Renderable: non-empty, with no < > or &, and no
    // blanks at its ends. Only such names pass through the renderer unchanged.
    if (renderable && !second.empty()) {
        // Rendered again, the panel reads back as the same rows.
        CategoryCatalogue catalogue;
        catalogue.second = second;
        std::string body;
        for (const std::string& line : RenderSecondLevelPanel(catalogue)) body += line + "\n";
        EXPECT_OR_FAIL(ReadSecondLevelPanel(PageLines(std::move(body))) == second,
                       "a rendered panel that reads back as other rows");
    }

    // A fixed parent; every third-level row read under it must carry its two codes.
    const Category2Row parent{1001, 2002, "parent"};
    const ThirdLevelPage third =
        ReadThirdLevelPage(PageLines(AfterEmptyLines(kThirdLevelFirstLine, input)), parent);
    // A list marked ended must have yielded at least one row.
    EXPECT_OR_FAIL(!third.ended || !third.rows.empty(), "an ended list without a row");
    for (const Category3Row& row : third.rows) {
        EXPECT_OR_FAIL(row.ct1_code == parent.ct1_code && row.ct2_code == parent.ct2_code,
                       "a third-level row under another parent");
        EXPECT_OR_FAIL(row.ct3_code > 0, "a code that is not positive");
        ExpectName(row.ct3_name);
    }

    // Each per-line reader is tried on every line of the page, including lines no real page would
    // give it.
    for (size_t i = 0; i < page.size(); ++i) {
        const std::string_view line = page[i];
        if (const std::optional<std::int64_t> code = ParseCategoryCode(line)) {
            // A parsed code means the whole line is digits and the value is positive. For example,
            // "0" or "12a" must not give a code.
            EXPECT_OR_FAIL(
                *code > 0 && line.find_first_not_of("0123456789") == std::string_view::npos,
                "a code from a text that is not a number", Shown(line));
        }
        for (const auto& code : {ReadPanelEntryCode(line), ReadPanelEntryParentCode(line)}) {
            EXPECT_OR_FAIL(!code || *code > 0, "a code that is not positive", Shown(line));
        }
        if (const std::optional<ThirdLevelEntry> entry = ReadThirdLevelEntry(line)) {
            EXPECT_OR_FAIL(entry->code > 0, "a code that is not positive", Shown(line));
            ExpectName(entry->name);
        }
    }
}

// ---- settings files

void RunSettings(std::string_view input) {
    // The file as a user left it; then the window's texts written into it.
    Bytes bytes(input);
    // The first bytes give a key (up to 16 bytes) and a value (up to 64 bytes); the rest is the
    // settings file.
    const std::string_view key = bytes.Text(16);
    const std::string_view value = bytes.Text(64);
    const std::string_view file = bytes.Rest();

    IniFile ini;
    // Parse followed by Text must be stable: the text printed after one parse must parse back to
    // the identical text.
    ini.Parse(file);
    const std::string text = ini.Text();
    IniFile again;
    again.Parse(text);
    EXPECT_OR_FAIL(again.Text() == text, "a saved settings file that reads back as another",
                   Shown(text));

    const MarketSettings market = MarketSettingsFrom(ini);
    // Whatever the file says, the settings come out usable: a base address with a closing slash, a
    // request interval within its limits, and no negative wait.
    EXPECT_OR_FAIL(market.base_address.ends_with("/"), "a base address without a closing /",
                   Shown(market.base_address));
    EXPECT_OR_FAIL(
        market.request_interval_ms >= 0 && market.request_interval_ms <= kMaxRequestIntervalMs,
        "a request interval out of range", std::to_string(market.request_interval_ms));
    EXPECT_OR_FAIL(market.outage_wait_seconds >= 0, "a negative outage wait");

    // A key as the program names them (a word), a value as the window stores it.
    const std::string name =
        "K" +
        std::string(key.substr(0, key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789")));
    const std::string stored = SettingsText(value);
    // Read before Set, so the last check can show that writing one key left section Other as it
    // was. When the file has no such key, both reads are nullopt.
    const std::optional<std::string> other = ini.Get("Other", "Kept");
    ini.Set(kConfigSection, name, stored);
    IniFile saved;
    saved.Parse(ini.Text());
    EXPECT_OR_FAIL(saved.Get(kConfigSection, name) == stored, "a value that reads back as another",
                   Shown(stored));
    EXPECT_OR_FAIL(saved.Get("Other", "Kept") == other, "a value of another section lost");
}

namespace {

std::string TextOf(Bytes& bytes, size_t longest) {
    return std::string(bytes.Text(longest));
}

// Field-by-field equality of two jobs, with the category tree compared node by node in order.
bool SameJob(const RetrievalJob& a, const RetrievalJob& b) {
    if (a.CategoryTree.size() != b.CategoryTree.size()) return false;
    for (size_t i = 0; i < a.CategoryTree.size(); ++i) {
        const CategoryTreeNode& x = a.CategoryTree[i];
        const CategoryTreeNode& y = b.CategoryTree[i];
        if (x.Level != y.Level || x.Text != y.Text || x.Parent != y.Parent ||
            x.CategoryCode != y.CategoryCode) {
            return false;
        }
    }
    return a.CsvPath == b.CsvPath && a.CheckSeller == b.CheckSeller && a.Seller == b.Seller &&
           a.Info == b.Info && a.Word == b.Word && a.PriceMin == b.PriceMin &&
           a.PriceMax == b.PriceMax && a.Order == b.Order && a.Condition1 == b.Condition1 &&
           a.Condition2 == b.Condition2 && a.Condition3 == b.Condition3 &&
           a.Condition4 == b.Condition4 && a.Condition5 == b.Condition5 &&
           a.Category == b.Category && a.CategoryName == b.CategoryName &&
           a.CategoryList == b.CategoryList && a.CheckImage == b.CheckImage &&
           a.ImageDir == b.ImageDir && a.TopCategoryCode == b.TopCategoryCode &&
           a.WordUtf8 == b.WordUtf8;
}

}  // namespace

void RunJobSettings(std::string_view input) {
    // The input as a settings file: what reads from it writes back the same.
    if (const std::optional<StoredJob> stored = ParseJobSettings(std::string(input))) {
        const std::string text = SerializeJobSettings(stored->job, stored->lines_in_target);
        const std::optional<StoredJob> again = ParseJobSettings(text);
        EXPECT_OR_FAIL(again.has_value(), "written settings that do not read back", Shown(text));
        EXPECT_OR_FAIL(
            SameJob(again->job, stored->job) && again->lines_in_target == stored->lines_in_target,
            "written settings that read back as others", Shown(text));
    }

    // A job built from the input: written, it reads back as the same job.
    Bytes bytes(input);
    RetrievalJob job;
    // Each field takes its own slice of the input in a fixed order, so one input always builds the
    // same job. Once the input runs out, later fields are empty, zero or false.
    job.CsvPath = "/out/" + TextOf(bytes, 1000) + ".csv";
    job.CheckSeller = bytes.Flag();
    job.Seller = TextOf(bytes, 32);
    job.Info = bytes.Int();
    job.Word = TextOf(bytes, 1000);
    job.PriceMin = TextOf(bytes, 16);
    job.PriceMax = TextOf(bytes, 16);
    job.Order = bytes.Int();
    job.Condition1 = bytes.Flag();
    job.Condition2 = bytes.Flag();
    job.Condition3 = bytes.Flag();
    job.Condition4 = bytes.Flag();
    job.Condition5 = bytes.Flag();
    job.Category = bytes.Int();
    job.CategoryName = TextOf(bytes, 64);
    for (int ticked = bytes.Byte() % 8; ticked > 0; --ticked) {
        job.CategoryList.push_back(bytes.Int() & 0x7fffffff);  // tree indices are not negative
    }
    job.TopCategoryCode = TextOf(bytes, 16);
    job.CheckImage = bytes.Flag();
    job.ImageDir = TextOf(bytes, 1000);
    for (int nodes = bytes.Byte() % 8; nodes > 0; --nodes) {
        CategoryTreeNode node;
        node.Level = bytes.Int();
        node.Parent = bytes.Int();
        node.CategoryCode = bytes.Long();
        node.Text = TextOf(bytes, 64);
        job.CategoryTree.push_back(std::move(node));
    }
    job.WordUtf8 = TextOf(bytes, 100);
    const bool lines_in_target = bytes.Flag();
    const std::string text = SerializeJobSettings(job, lines_in_target);
    // Any job, with arbitrary bytes in its texts, must survive serialization and parse back equal.
    const std::optional<StoredJob> back = ParseJobSettings(text);
    EXPECT_OR_FAIL(back.has_value(), "written settings that do not read back", Shown(text));
    EXPECT_OR_FAIL(SameJob(back->job, job) && back->lines_in_target == lines_in_target,
                   "written settings that read back as another job", Shown(text));
    // Cut short anywhere (a crash, a full disk), the file is no job at all.
    const size_t cut = static_cast<size_t>(bytes.Long()) % text.size();
    EXPECT_OR_FAIL(!ParseJobSettings(text.substr(0, cut)).has_value(),
                   "settings cut short that read as a job", Shown(text.substr(0, cut)));
}

// ---- CP932 text

namespace {

// Maps ASCII A to Z onto a to z and leaves every other byte unchanged.
constexpr unsigned char Folded(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// `needle` (its CharStarts in `starts`) at byte `at` of `text`, a single-byte
// character's letters without case.
bool MatchesAt(std::string_view text, size_t at, std::string_view needle,
               const std::vector<bool>& starts) {
    // Case folding only applies to a needle byte that is a whole one-byte character. Bytes of a
    // double-byte character must match exactly, because CP932 trail bytes can fall in the A to Z
    // range.
    if (text.size() - at < needle.size()) return false;
    for (size_t i = 0; i < needle.size(); ++i) {
        const bool single = starts[i] && starts[i + 1];
        const auto n = static_cast<unsigned char>(needle[i]);
        const auto t = static_cast<unsigned char>(text[at + i]);
        if (single ? Folded(n) != Folded(t) : n != t) return false;
    }
    return true;
}

}  // namespace

void RunText(std::string_view input) {
    // The first bytes give a needle and a replacement (up to 6 bytes each) and a pick for the
    // search start; the rest is the text.
    Bytes bytes(input);
    const std::string_view needle = bytes.Text(6);
    const std::string_view replacement = bytes.Text(6);
    const unsigned char pick = bytes.Byte();
    const std::string_view text = bytes.Rest();

    // Conversion both ways.
    const std::string utf8 = Cp932ToUtf8(text);
    // Whatever bytes go in, the UTF-8 output is valid and survives a trip through CP932 unchanged.
    EXPECT_OR_FAIL(IsValidUtf8(utf8), "a conversion to UTF-8 that is not UTF-8", Shown(utf8));
    EXPECT_OR_FAIL(Cp932ToUtf8(Utf8ToCp932(utf8)) == utf8, "UTF-8 that does not convert back",
                   Shown(utf8));
    // The same text, taken as UTF-8 this time: converted to CP932 and back, valid input keeps its
    // character count.
    const std::string cp932 = Utf8ToCp932(text);
    const std::string round = Cp932ToUtf8(cp932);
    EXPECT_OR_FAIL(IsValidUtf8(round), "a conversion to UTF-8 that is not UTF-8", Shown(round));
    if (IsValidUtf8(text)) {
        EXPECT_OR_FAIL(Utf8CharCount(round) == Utf8CharCount(text),
                       "a character lost or added on the way through CP932", Shown(text));
    }

    // The search: matches start and end on character boundaries only.
    const std::vector<bool> starts = CharStarts(text);
    std::vector<size_t> boundaries;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (starts[i]) boundaries.push_back(i);
    }
    // boundaries always holds the end position, because starts[size] is true, so the modulo never
    // divides by zero. For example, text "ab" gives boundaries 0, 1 and 2, and pick 7 starts the
    // search at 1.
    const size_t from = boundaries[pick % boundaries.size()];
    const size_t found = FindText(text, needle, from);
    // A hit counts only when it starts and ends on a character start; callers check that at +
    // needle.size() fits first.
    const auto whole = [&](size_t at) {
        return starts[at] && starts[at + needle.size()] && text.substr(at, needle.size()) == needle;
    };
    size_t expected = std::string_view::npos;
    // Reference search: the first boundary at or after `from` where the needle sits whole. An
    // empty needle is therefore expected at `from` itself.
    for (size_t at : boundaries) {
        if (at >= from && at + needle.size() <= text.size() && whole(at)) {
            expected = at;
            break;
        }
    }
    EXPECT_OR_FAIL(found == expected,
                   "FindText found " + std::to_string(found) + ", not " + std::to_string(expected),
                   Shown(needle) + " in " + Shown(text));

    // The replacement, left to right, whole characters only.
    const std::vector<bool> needle_starts = CharStarts(needle);
    std::string replaced;
    for (size_t at = 0; at < text.size();) {
        // A match needs its end on a character start of the text and a case-folded comparison.
        // Otherwise one whole character is copied, two bytes for a lead byte. An empty needle
        // never matches, so the text is copied unchanged.
        if (!needle.empty() && at + needle.size() <= text.size() && starts[at + needle.size()] &&
            MatchesAt(text, at, needle, needle_starts)) {
            replaced.append(replacement);
            at += needle.size();
        } else {
            // starts[at + 1] false means the byte at `at` is a lead byte whose trail byte follows.
            const size_t length = starts[at + 1] ? 1 : 2;
            replaced.append(text.substr(at, length));
            at += length;
        }
    }
    EXPECT_OR_FAIL(ReplaceAllNoCase(text, needle, replacement) == replaced,
                   "ReplaceAllNoCase replaced other bytes", Shown(needle) + " in " + Shown(text));

    // The pieces between separators hold no separator.
    std::vector<std::string> pieces;
    SplitText(text, needle, pieces);
    for (const std::string& piece : pieces) {
        // No piece may be empty, and none may still hold the separator.
        EXPECT_OR_FAIL(!piece.empty(), "an empty piece");
        EXPECT_OR_FAIL(needle.empty() || FindText(piece, needle) == std::string::npos,
                       "a piece that holds its separator", Shown(piece));
    }

    // Markup and blanks.
    const std::string stripped = StripTags(text);
    // A < with a > anywhere after it counts as a tag left in; a lone < or > is allowed.
    const size_t open = stripped.find('<');
    EXPECT_OR_FAIL(open == std::string::npos || stripped.find('>', open) == std::string::npos,
                   "a tag left in", Shown(stripped));
    const std::string_view trimmed = TrimView(text);
    // Bytes up to 0x20 count as blanks at either end.
    EXPECT_OR_FAIL(trimmed.empty() || (static_cast<unsigned char>(trimmed.front()) > 0x20 &&
                                       static_cast<unsigned char>(trimmed.back()) > 0x20),
                   "a blank left at an end", Shown(trimmed));
    EXPECT_OR_FAIL(EqualsNoCase(needle, replacement) == EqualsNoCase(replacement, needle),
                   "EqualsNoCase not symmetric");

    // Numbers: anything but a plain decimal gives the fallback.
    const int fallback = -7;
    // plain means digits with at most one leading minus, and not the minus alone. For example,
    // "-12" is plain, while "+12", " 12" and "1e3" are not.
    const bool plain = !needle.empty() &&
                       needle.find_first_not_of("0123456789", needle.front() == '-' ? 1 : 0) ==
                           std::string_view::npos &&
                       needle != "-";
    const int value = ToIntOr(needle, fallback);
    EXPECT_OR_FAIL(plain || value == fallback, "a number from a text that is none", Shown(needle));
    const int clamped = ToIntClampedOr(needle, fallback);
    EXPECT_OR_FAIL(plain || clamped == fallback, "a number from a text that is none",
                   Shown(needle));
    // The needle has at most 6 bytes, so a plain number fits an int and clamping must leave it as
    // it is. The check is skipped when the value equals the fallback, as with "-7", since a read
    // that failed cannot be told apart there.
    if (plain && value != fallback) EXPECT_OR_FAIL(clamped == value, "clamping changed a number");
}

// ---- the list of targets

std::span<const Target> Targets() {
    // Pairs a name with each Run function; FindTarget matches on these exact names.
    static constexpr Target kTargets[] = {
        {"item_page", &RunItemPage}, {"seller_figures", &RunSellerFigures},
        {"listings", &RunListings},  {"category_pages", &RunCategoryPages},
        {"settings", &RunSettings},  {"job_settings", &RunJobSettings},
        {"text", &RunText},
    };
    return kTargets;
}

// Linear search over the seven entries; an unknown name gives nullptr.
const Target* FindTarget(std::string_view name) {
    for (const Target& target : Targets()) {
        if (target.name == name) return &target;
    }
    return nullptr;
}

}  // namespace zelvo::fuzz

/*
 * Checks how product records become CSV lines. The header holds 54 quoted CP932 names, and product
 * lines quote every field and double inner quotes. Control bytes are dropped while tabs, spaces,
 * DEL and CP932 trail bytes of 0x5C stay as written. The partial listing line has 33 fields, with
 * its four values in fixed columns. ReadFields splits each composed line back into fields, so the
 * tests compare values rather than raw bytes.
 */
#include "engine/product_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp932_text.h"

namespace zelvo {
namespace {

// Splits a line written by the program back into fields, as a CSV reader
// that honours quotes (and doubled quotes) does.
std::vector<std::string> ReadFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one literal quote and a single quote ends
            // the quoted part. A comma splits fields only outside quotes.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    // The last field is pushed after the loop. An empty line thus gives one empty field, and a
    // trailing comma gives an empty last field.
    fields.push_back(field);
    return fields;
}

TEST(HeaderLine, HoldsTheFiftyFourNamesQuotedInCp932) {
    const std::string& header = HeaderLine();
    const std::vector<std::string> fields = ReadFields(header);
    ASSERT_EQ(fields.size(), 54u);
    EXPECT_EQ(fields[0], Sjis("商品ID"));
    EXPECT_EQ(fields[31], Sjis("お問い合わせ数"));
    EXPECT_EQ(fields[32], Sjis("商品画像1"));
    EXPECT_EQ(fields[51], Sjis("商品画像20"));
    EXPECT_EQ(fields[53], Sjis("ページURL"));
    // Exact bytes of the start: no BOM, no spaces.
    EXPECT_EQ(header.substr(0, 9), "\"\x8F\xA4\x95\x69ID\",");
    EXPECT_EQ(header.find(' '), std::string::npos);
}

TEST(ProductLine, QuotesEveryFieldAndDoublesInnerQuotes) {
    ProductRecord record;
    record.Column(1) = "100200";
    record.Column(54) = "https://www.zelvo.com/item/100200/";
    std::string line = ComposeProductLine(record);
    std::string expected = "\"100200\"";
    // Columns 2 to 53 are empty, and each still appears as a quoted empty field.
    for (int i = 2; i <= 53; ++i) expected += ",\"\"";
    expected += ",\"https://www.zelvo.com/item/100200/\"";
    EXPECT_EQ(line, expected);

    record.Column(2) = "a,b";
    record.Column(3) = "say \"hi\"";
    record.Column(11) = "\\12,800";
    // 0x5C here is the second byte of a two-byte CP932 character and must not be escaped or
    // dropped.
    record.Column(4) = "\x83\x5C";  // trail byte 0x5C stays as it is
    const std::vector<std::string> fields = ReadFields(ComposeProductLine(record));
    ASSERT_EQ(fields.size(), 54u);
    EXPECT_EQ(fields[1], "a,b");
    EXPECT_EQ(fields[2], "say \"hi\"");
    EXPECT_EQ(fields[3], "\x83\x5C");
    EXPECT_EQ(fields[10], "\\12,800");
    EXPECT_NE(ComposeProductLine(record).find("\"say \"\"hi\"\"\""), std::string::npos);
}

TEST(ProductLine, LeavesOutControlBytesButKeepsTabs) {
    struct Case {
        const char* name;
        std::string value;
        std::string written;
    } cases[] = {
        {"NUL", std::string("a\0b", 3), "ab"},
        {"0x01", "a\001b", "ab"},
        {"0x1F", "a\037b", "ab"},
        {"tab kept", "a\tb", "a\tb"},
        {"CR LF", "a\r\nb\r", "ab"},
        {"only control bytes", std::string("\0\n\x1B", 3), ""},
        {"trail byte 0x5C kept", "\x83\x5C\x8E\x40", "\x83\x5C\x8E\x40"},
        {"space and DEL kept", "a \x7F", "a \x7F"},
    };
    for (const Case& c : cases) {
        ProductRecord record;
        record.Column(Col::kProductName) = c.value;
        // The same value goes into columns 2 and 54, which read back as fields 1 and 53.
        record.Column(Col::kItemPageAddress) = c.value;
        const std::vector<std::string> fields = ReadFields(ComposeProductLine(record));
        ASSERT_EQ(fields.size(), 54u) << c.name;
        EXPECT_EQ(fields[1], c.written) << c.name;
        EXPECT_EQ(fields[53], c.written) << c.name;

        // The four values of a PartialListing land in fields 0, 1, 14 and 16 of the 33.
        const PartialListing entry{c.value, c.value, c.value, c.value};
        const std::vector<std::string> partial = ReadFields(ComposePartialListingLine(entry));
        ASSERT_EQ(partial.size(), 33u) << c.name;
        for (size_t i : {0u, 1u, 14u, 16u}) EXPECT_EQ(partial[i], c.written) << c.name << " " << i;
    }
}

TEST(PartialListingLine, HasThirtyThreeFieldsInTheirColumns) {
    PartialListing entry{"R123", Sjis("【指名レスポンス出品】") + "Bag", "2026/12/31",
                         Sjis("東京")};
    const std::string line = ComposePartialListingLine(entry);
    const std::vector<std::string> fields = ReadFields(line);
    ASSERT_EQ(fields.size(), 33u);
    EXPECT_EQ(fields[0], "R123");
    EXPECT_EQ(fields[1].rfind(Sjis("【指名レスポンス出品】"), 0), 0u);
    EXPECT_EQ(fields[14], "2026/12/31");
    EXPECT_EQ(fields[16], Sjis("東京"));
    // Every field other than the four given stays empty.
    for (size_t i : {2u, 13u, 15u, 17u, 32u}) EXPECT_EQ(fields[i], "") << i;
    EXPECT_EQ(line.back(), '"');  // no comma after the 33rd field
}

}  // namespace
}  // namespace zelvo

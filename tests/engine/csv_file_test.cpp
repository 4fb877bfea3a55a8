// The job's CSV file: CR LF lines, the UTF-8 form, and a line that does not
// fit whole.
#include "engine/csv_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "text/cp932_text.h"
#include "text/user_defined_codes.h"

namespace zelvo {
namespace {

TEST(CsvFile, WritesCrLfLinesAndReportsFailures) {
    test::TempDir dir;
    const std::string path = dir.File("out.csv");
    test::WriteFileBytes(path, "old content that must go");
    CsvFile csv;
    ASSERT_TRUE(csv.Open(path));
    ASSERT_TRUE(WriteHeaderLine(csv));
    ProductRecord record;
    record.Column(1) = "1";
    ASSERT_TRUE(WriteProductLine(csv, record));
    ASSERT_TRUE(csv.Close());
    const std::string bytes = test::ReadFileBytes(path);
    EXPECT_EQ(bytes, HeaderLine() + "\r\n" + ComposeProductLine(record) + "\r\n");

    CsvFile missing_folder;
    EXPECT_FALSE(missing_folder.Open(dir.File("no/such/folder.csv")));
    EXPECT_FALSE(missing_folder.Error().empty());
    EXPECT_FALSE(missing_folder.WriteLine("x"));
}

// A UTF-8 file: the byte order mark, then the same lines converted; the
// characters a job kept in user-defined codes come back as the page had them.
TEST(CsvFile, WritesUtf8WithAByteOrderMark) {
    test::TempDir dir;
    const std::string path = dir.File("utf8.csv");
    UserDefinedCodes codes;
    UserDefinedCodes::Scope scope(codes);
    CsvFile csv(CsvEncoding::kUtf8);
    ASSERT_TRUE(csv.Open(path));
    ASSERT_TRUE(WriteHeaderLine(csv));
    ProductRecord record;
    record.Column(Col::kItemId) = "1";
    record.Column(Col::kProductName) = Utf8ToCp932("ポーチ😊 \"S\"");
    ASSERT_TRUE(WriteProductLine(csv, record));
    ASSERT_TRUE(csv.Close());
    const std::string expected = "\xEF\xBB\xBF" + Cp932ToUtf8(HeaderLine()) + "\r\n" +
                                 Cp932ToUtf8(ComposeProductLine(record)) + "\r\n";
    EXPECT_EQ(test::ReadFileBytes(path), expected);
    EXPECT_NE(expected.find("\"ポーチ😊 \"\"S\"\"\""), std::string::npos);
}

TEST(CsvFile, CutsOffALineThatDoesNotFitWhole) {
    test::TempDir dir;
    const std::string path = dir.File("full.csv");
    // The file may grow to 30 bytes only: the second line fits in part.
    std::optional<test::FileSizeLimit> limit(std::in_place, 30);
    if (!limit->active()) GTEST_SKIP() << limit->why_not();
    CsvFile csv;
    ASSERT_TRUE(csv.Open(path));
    const bool first = csv.WriteLine("\"0123456789\"");
    const bool second = csv.WriteLine("\"0123456789abcdef\"");
    limit.reset();
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(csv.Error().empty());
    csv.Close();
    EXPECT_EQ(test::ReadFileBytes(path), "\"0123456789\"\r\n");
}

}  // namespace
}  // namespace zelvo

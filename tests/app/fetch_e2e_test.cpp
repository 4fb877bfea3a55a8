// zelvo-fetch against the sample marketplace, both run as programs on
// 127.0.0.1: the CSV bytes of a small search, a seller job with pictures, the
// exit codes, and the category harvest of zelvo-catalogue.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/fetch_e2e_support.h"
#include "catalogue/category_database.h"
#include "sample-market/pictures.h"
#include "support/child_process.h"
#include "support/raw_http_server.h"
#include "support/sample_market_process.h"
#include "support/temp_dir.h"
#include "text/cp932_text.h"

#if !defined(ZELVO_SAMPLE_MARKET) || !defined(ZELVO_FETCH) || !defined(ZELVO_CATALOGUE) || \
    !defined(ZELVO_SHIPPED_CATEGORY_DB)
#error "the programs' paths and the shipped database must be given"
#endif

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using namespace e2e;
using test::ChildProcess;

// Runs a keyword search bounded to prices 5000 to 20000 and expects the header plus kHarborLines,
// with each {BASE} replaced by the market's base address, all converted to Shift-JIS.
TEST(FetchEndToEnd, SmallSearchGivesTheExactCsvBytes) {
    SampleMarket market;
    ASSERT_TRUE(market.ok()) << "no base address from the sample marketplace";
    JobFolder folder;
    const ProgramRun run =
        Fetch(folder, market.base(), market.CaFile(),
              {"--word", "harbor", "--price-min", "5000", "--price-max", "20000", "--order", "2"});
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
    const std::string expected =
        Sjis(std::string(kHeader) + Replaced(kHarborLines, "{BASE}", market.base()));
    const std::string csv = test::ReadFileBytes(folder.Csv());
    // Comparing the decoded UTF-8 forms first makes a mismatch readable as text; the next line
    // then holds the exact bytes, encoding and line endings included.
    EXPECT_EQ(Cp932ToUtf8(csv), Cp932ToUtf8(expected));
    EXPECT_EQ(csv, expected);
}

// Saffre Studio: five current entries, one of them answering a request, and
// a sales record of five entries, the fourth answering another request.
constexpr const char* kSaffreEntries[] = {
    "31007875", "88006701", "31002625", "31010500", "31005250",  // current items
    "31007875", "31002625", "31010500", "88006702", "31007875",  // sales record
};
// The expected UTF-8 form of each request line, in the order the "88" entries appear in
// kSaffreEntries; each is a short 33-field line with only the ID, the title, a date and a country
// filled.
constexpr const char* kSaffreRequestLines[] = {
    "\"88006701\",\"【指名レスポンス出品】ご依頼品 ニット カーディガン アイボリー\","
    "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"2025年06月27日\",\"\",\"韓国\","
    "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"",
    "\"88006702\",\"【指名レスポンス出品】ご依頼品 レザー&キャンバス ポーチ ”S”\","
    "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"2025年06月09日\",\"\",\"韓国\","
    "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"",
};

// The seller job with --info 2 writes the current items first and then the sales record, saving
// each product line's pictures into the pictures folder.
TEST(FetchEndToEnd, SellerJobWritesItemsThenSalesAndSavesThePictures) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    const ProgramRun run = Fetch(folder, market.base(), market.CaFile(),
                                 {"--seller", market.base() + "buyer/6700890.html", "--info", "2",
                                  "--images", folder.Pictures()});
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text;

    const std::vector<std::string> lines = CsvLines(test::ReadFileBytes(folder.Csv()));
    // One header line plus one line per entry, 1 + 10 = 11; an ID listed twice still gets a line
    // each time.
    ASSERT_EQ(lines.size(), 1 + std::size(kSaffreEntries));
    EXPECT_EQ(lines[0] + "\r\n", Sjis(kHeader));
    // Counts request entries seen so far, which is also the index of the next expected line in
    // kSaffreRequestLines.
    size_t requests = 0;
    std::vector<std::string> expected_files;
    for (size_t k = 0; k < std::size(kSaffreEntries); ++k) {
        const std::string& line = lines[k + 1];
        const std::vector<std::string> fields = Fields(line);
        ASSERT_FALSE(fields.empty());
        EXPECT_EQ(fields[0], kSaffreEntries[k]) << "line " << k + 1;
        // Entries whose ID starts with "88" answer a request: their line is compared whole and has
        // no picture columns to check.
        if (std::string_view(kSaffreEntries[k]).substr(0, 2) == "88") {
            EXPECT_EQ(fields.size(), 33u);
            EXPECT_EQ(Cp932ToUtf8(line), kSaffreRequestLines[requests++]);
            continue;
        }
        // Ordinary product lines have 54 fields, and field 19 (counting from 0) holds the seller's
        // ID.
        ASSERT_EQ(fields.size(), 54u) << "line " << k + 1;
        EXPECT_EQ(fields[19], "6700890");
        // Every picture address of the line was saved as the bytes served for it.
        for (int i = 1; i <= 20; ++i) {
            // Fields 32 to 51 hold up to 20 picture addresses; picture i is expected under the
            // item ID with a two-digit number, so the third picture of 31007875 is
            // 31007875_03.jpg.
            const std::string& address = fields[static_cast<size_t>(31 + i)];
            if (address.empty()) continue;
            char name[64];
            std::snprintf(name, sizeof name, "%s_%02d.jpg", fields[0].c_str(), i);
            const std::string file = folder.Pictures() + "/" + name;
            // The base ends in "/", so cutting all but its last character keeps the leading slash:
            // base + "a/b.jpg" becomes "/a/b.jpg", the server path that PictureBytes takes.
            const std::string path = address.substr(market.base().size() - 1);
            EXPECT_EQ(test::ReadFileBytes(file), sample::PictureBytes(path)) << file;
            // Collected once per line, so an item listed several times adds its names several
            // times.
            expected_files.push_back(name);
        }
    }
    EXPECT_EQ(requests, std::size(kSaffreRequestLines));
    // Items listed twice are saved once, under the same names.
    size_t saved = 0;
    // Counts every entry in the folder, so a stray or extra file shows as a count mismatch.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(folder.Pictures())) {
        ++saved;
    }
    // Sorting then unique drops the repeats: 31007875 appears three times among the entries but
    // its pictures count once.
    std::sort(expected_files.begin(), expected_files.end());
    expected_files.erase(std::unique(expected_files.begin(), expected_files.end()),
                         expected_files.end());
    EXPECT_EQ(saved, expected_files.size());
    // Without this, a job that saved nothing and expected nothing would pass.
    EXPECT_GT(saved, 0u);
}

// Each case runs in its own job folder: 1 is nothing found, 2 a refused argument, 3 a marketplace
// that cannot be reached or trusted.
TEST(FetchEndToEnd, ExitCodesTellHowTheJobEnded) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    {
        SCOPED_TRACE("nothing found");
        JobFolder folder;
        const ProgramRun run =
            Fetch(folder, market.base(), market.CaFile(), {"--word", "存在しない商品"});
        EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find("該当する商品情報は見つかりませんでした。"),
                  std::string::npos);
        // No file is made, and nothing of the job is left beside where it would be.
        EXPECT_FALSE(std::filesystem::exists(folder.Csv()));
        // Neither the in-progress .part file nor the .job file may survive a job that found
        // nothing.
        EXPECT_FALSE(std::filesystem::exists(folder.Csv() + ".part"));
        EXPECT_FALSE(std::filesystem::exists(folder.Csv() + ".job"));
    }
    {
        SCOPED_TRACE("invalid seller");
        JobFolder folder;
        // A seller given as "abc" is refused with exit 2 and a message naming the option and its
        // value.
        const ProgramRun run = Fetch(folder, market.base(), market.CaFile(), {"--seller", "abc"});
        EXPECT_EQ(run.exit_code, 2) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find("--seller abc: 出品者ID"), std::string::npos)
            << run.stderr_text;
    }
    {
        // Seller 999 gets pages the program does not recognise, which counts as nothing found, not
        // as an unreachable marketplace.
        SCOPED_TRACE("unknown seller: pages without the markers");
        JobFolder folder;
        const ProgramRun run =
            Fetch(folder, market.base(), market.CaFile(), {"--seller", "999", "--info", "2"});
        EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
    }
    {
        SCOPED_TRACE("nobody listening");
        // The port refuses connections, so the search request fails and the job ends with 3.
        test::RefusingPort port;
        JobFolder folder;
        const ProgramRun run =
            Fetch(folder, "https://127.0.0.1:" + std::to_string(port.port()) + "/", market.CaFile(),
                  {"--word", "harbor"});
        EXPECT_EQ(run.exit_code, 3) << run.stderr_text;
    }
    {
        SCOPED_TRACE("certificate not trusted");
        JobFolder folder;
        // RunProgram is called directly so that no --ca-file is passed; the market's certificate
        // then fails verification, which is the same exit 3 as no answer.
        const ProgramRun run = RunProgram(
            {ZELVO_FETCH, "--out", folder.Csv(), "--data-dir", folder.Data(), "--base-address",
             market.base(), "--request-interval", "0", "--word", "harbor"},
            folder.Log());
        EXPECT_EQ(run.exit_code, 3) << run.stderr_text;
    }
}

// Ctrl-C in the middle of a search: exit 130, the lines written so far stay whole.
TEST(FetchEndToEnd, InterruptStopsTheJobAndKeepsItsLines) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    // A 100 ms interval over 80 products keeps the job running long enough to interrupt; its
    // stdout and stderr go to files in the job folder.
    ChildProcess fetch(
        {ZELVO_FETCH, "--out", folder.Csv(), "--data-dir", folder.Data(), "--base-address",
         market.base(), "--ca-file", market.CaFile(), "--request-interval", "100", "--order", "0"},
        {folder.Log() + ".out", folder.Log()});
    ASSERT_TRUE(fetch.started());
    // Two product lines written means the job is well under way (80 products at 100 ms a page);
    // until its end the job writes them beside the CSV file.
    ASSERT_TRUE(WaitWhileRunning(fetch, [&] { return PartLines(folder) >= 3; }))
        << test::ReadFileBytes(folder.Log());
    // SIGINT stands for Ctrl-C.
    fetch.Signal(SIGINT);
    // 130 is 128 plus SIGINT's number 2, the usual shell code for a process ended by that signal.
    EXPECT_EQ(fetch.Wait(30s), 130) << test::ReadFileBytes(folder.Log());

    // Once the job has stopped, its lines are read from the CSV file itself rather than the .part
    // file.
    const std::vector<std::string> lines = CsvLines(test::ReadFileBytes(folder.Csv()));
    // At least the header and two products seen before the signal; fewer than 81 lines (header
    // plus 80 products) shows the job stopped early.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_LT(lines.size(), 81u);
    EXPECT_EQ(lines[0] + "\r\n", Sjis(kHeader));
    // Every line kept is whole: exactly 54 fields, with no half-written line at the end.
    for (size_t k = 1; k < lines.size(); ++k) EXPECT_EQ(Fields(lines[k]).size(), 54u) << k;
}

// Pages over plain http, pictures still over https.
TEST(FetchEndToEnd, PlainHttpPagesWithHttpsPictures) {
    // --http makes the sample marketplace serve its pages over plain http, which the next
    // assertion checks from the base address.
    SampleMarket market({"--http"});
    ASSERT_TRUE(market.ok());
    ASSERT_EQ(market.base().rfind("http://", 0), 0u) << market.base();
    JobFolder folder;
    const ProgramRun run = Fetch(folder, market.base(), market.CaFile(),
                                 {"--word", "harbor a4", "--images", folder.Pictures()});
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
    const std::vector<std::string> lines = CsvLines(test::ReadFileBytes(folder.Csv()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Fields(lines[1])[0], "31000007");
    // The first picture address still points at https on the same host.
    EXPECT_EQ(Fields(lines[1])[32].rfind("https://127.0.0.1:", 0), 0u);
    for (int i = 1; i <= 20; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/31000007_%02d.jpg", i);
        // All 20 pictures were saved, each beginning with the JPEG start marker FF D8.
        EXPECT_EQ(test::ReadFileBytes(folder.Pictures() + name).substr(0, 2), "\xFF\xD8") << name;
    }
}

// Without --base-address, --ca-file or --request-interval both terminal
// programs take the settings file's [Market] section, as the window does:
// a CaFile in a folder with a Japanese name, written in CP932 like every
// value of that file.
TEST(FetchEndToEnd, TerminalProgramsReadTheMarketSectionOfTheSettingsFile) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    // A Japanese folder name with a space checks that the CaFile path is read and decoded from
    // CP932.
    const std::string ca_folder = folder.Data() + "/証明書 フォルダ";
    std::filesystem::create_directories(ca_folder);
    const std::string ca_file = ca_folder + "/市場.pem";
    std::filesystem::copy_file(market.CaFile(), ca_file);
    // The settings file uses CRLF lines and CP932 values; the fetch command below gives no base
    // address, CA file or interval, so these can only come from [Market].
    test::WriteFileBytes(folder.Data() + "/db/zlv.ini",
                         "[Config]\r\nWord=x\r\n[Market]\r\nBaseAddress=" + market.base() +
                             "\r\nCaFile=" + Sjis(ca_file) + "\r\nRequestInterval=0\r\n");

    const ProgramRun run =
        RunProgram({ZELVO_FETCH, "--out", folder.Csv(), "--data-dir", folder.Data(), "--word",
                    "harbor", "--price-min", "5000", "--price-max", "20000", "--order", "2"},
                   folder.Log());
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
    // The same bytes as the direct search of the first test, so the settings took full effect.
    EXPECT_EQ(test::ReadFileBytes(folder.Csv()),
              Sjis(std::string(kHeader) + Replaced(kHarborLines, "{BASE}", market.base())));

    // The harvest gets only --data-dir and must also take its base address and CA file from the
    // settings file.
    const ProgramRun harvest =
        RunProgram({ZELVO_CATALOGUE, "harvest", "--data-dir", folder.Data()}, folder.Log());
    EXPECT_EQ(harvest.exit_code, 0) << harvest.stderr_text;
}

// zelvo-catalogue rebuilds the shipped category rows from the marketplace's pages.
TEST(FetchEndToEnd, CategoryHarvestRebuildsTheShippedRows) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    // The harvest writes its category rows into this database inside the job's data folder.
    const std::string db_file = folder.Data() + "/db/zlv_data.db";
    {
        // The second- and third-level rows are cleared so that matching rows afterwards must come
        // from the harvest; the block ends the writable handle before the harvest starts.
        SqliteDb db = OpenCategoryDatabase(db_file, /*writable=*/true);
        DeleteCategory3Rows(db);
        DeleteCategory2Rows(db);
    }
    const ProgramRun run = RunProgram({ZELVO_CATALOGUE, "harvest", "--base-address", market.base(),
                                       "--ca-file", market.CaFile(), "--data-dir", folder.Data()},
                                      folder.Log());
    ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
    // Both databases are opened read-only for the comparison.
    SqliteDb shipped = OpenCategoryDatabase(ZELVO_SHIPPED_CATEGORY_DB, false);
    SqliteDb harvested = OpenCategoryDatabase(db_file, false);
    // The harvested second- and third-level rows must equal the shipped ones exactly.
    EXPECT_EQ(ReadCategory2Rows(harvested), ReadCategory2Rows(shipped));
    EXPECT_EQ(ReadCategory3Rows(harvested), ReadCategory3Rows(shipped));
}

}  // namespace
}  // namespace zelvo

/*
 * Checks how the [Market] section of the settings file becomes MarketSettings. This covers the
 * built-in defaults, the accepted ranges, the CP932 CA path read as UTF-8, and command-line
 * overrides that win over the file. It also checks where the program folder keeps its settings
 * file, and how marketplace addresses are built below a base address, with item ids escaped into
 * one path segment.
 */
#include "settings/market_settings.h"

#include <gtest/gtest.h>

#include "settings/ini_file.h"
#include "settings/program_folder.h"
#include "support/temp_dir.h"
#include "text/cp932_text.h"
#include "web/marketplace.h"

namespace zelvo {
namespace {

// Parses the text as a settings file, then applies the overrides. In the brace lists below, their
// fields go in this order: base address, CA file, request interval, outage wait.
MarketSettings FromText(const std::string& text, const MarketOverrides& overrides = {}) {
    IniFile ini;
    ini.Parse(text);
    return MarketSettingsFrom(ini, overrides);
}

TEST(MarketSettings, ReadsTheSectionWithItsDefaults) {
    struct Case {
        const char* name;
        std::string text;
        std::string base;
        std::string ca_file;
        int interval;
    } cases[] = {
        {"no file", "", "https://www.zelvo.com/", "", 300},
        {"empty base address", "[Market]\r\nBaseAddress=\r\n", "https://www.zelvo.com/", "", 300},
        {"a slash added", "[market]\r\nbaseaddress=https://m.test\r\n", "https://m.test/", "", 300},
        {"CaFile is CP932", "[Market]\r\nCaFile=" + Sjis("/証明書/ca.pem") + "\r\n",
         "https://www.zelvo.com/", "/証明書/ca.pem", 300},
        {"no pause", "[Market]\r\nRequestInterval=0\r\n", "https://www.zelvo.com/", "", 0},
        {"longest pause", "[Market]\r\nRequestInterval=60000\r\n", "https://www.zelvo.com/", "",
         60000},
        {"too long", "[Market]\r\nRequestInterval=60001\r\n", "https://www.zelvo.com/", "", 300},
        {"negative", "[Market]\r\nRequestInterval=-1\r\n", "https://www.zelvo.com/", "", 300},
        {"not a number", "[Market]\r\nRequestInterval=fast\r\n", "https://www.zelvo.com/", "", 300},
        {"other sections ignored", "[Config]\r\nBaseAddress=https://x.test/\r\n",
         "https://www.zelvo.com/", "", 300},
    };
    for (const Case& c : cases) {
        const MarketSettings market = FromText(c.text);
        EXPECT_EQ(market.base_address, c.base) << c.name;
        EXPECT_EQ(market.ca_file, c.ca_file) << c.name;
        EXPECT_EQ(market.request_interval_ms, c.interval) << c.name;
    }
}

TEST(MarketSettings, CommandLineValuesWinOverTheFile) {
    const std::string file =
        "[Market]\r\nBaseAddress=https://file.test/\r\nCaFile=" + Sjis("/ファイル.pem") +
        "\r\nRequestInterval=900\r\n";
    // The command line's path is UTF-8 already and stays as given.
    const MarketSettings market = FromText(
        file, {std::string("https://cli.test"), std::string("/コマンド.pem"), 0, std::nullopt});
    // An interval override of 0 wins over the file's 900, so a zero override still counts as
    // given.
    EXPECT_EQ(market.base_address, "https://cli.test/");
    EXPECT_EQ(market.ca_file, "/コマンド.pem");
    EXPECT_EQ(market.request_interval_ms, 0);

    const MarketSettings file_only = FromText(file, {});
    EXPECT_EQ(file_only.base_address, "https://file.test/");
    EXPECT_EQ(file_only.ca_file, "/ファイル.pem");
    EXPECT_EQ(file_only.request_interval_ms, 900);

    // OutageWait defaults to 1800 seconds, and a negative value falls back to it, while an
    // override of 0 is kept.
    EXPECT_EQ(FromText("").outage_wait_seconds, 1800);
    EXPECT_EQ(FromText("[Market]\r\nOutageWait=120\r\n").outage_wait_seconds, 120);
    EXPECT_EQ(FromText("[Market]\r\nOutageWait=-5\r\n").outage_wait_seconds, 1800);
    EXPECT_EQ(
        FromText("[Market]\r\nOutageWait=120\r\n", {std::nullopt, std::nullopt, std::nullopt, 0})
            .outage_wait_seconds,
        0);

    // An empty --base-address means the built-in one, as an empty key does.
    EXPECT_EQ(
        FromText(file, {std::string(), std::nullopt, std::nullopt, std::nullopt}).base_address,
        "https://www.zelvo.com/");
}

TEST(MarketSettings, ReadsTheProgramFoldersSettingsFile) {
    test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    // Without db/zlv.ini in the folder, the defaults apply.
    EXPECT_EQ(ReadMarketSettings(folder).base_address, kDefaultBaseAddress);  // no file yet
    std::filesystem::create_directories(dir.path() / "db");
    test::WriteFileBytes(dir.File("db/zlv.ini"), "[Market]\r\nRequestInterval=25\r\n");
    // The settings file lies at db/zlv.ini below the folder, which is given with its trailing
    // slash.
    EXPECT_EQ(SettingsFile(folder), folder + "db/zlv.ini");
    EXPECT_EQ(ReadMarketSettings(folder).request_interval_ms, 25);
}

TEST(MarketplaceAddresses, EveryShapeBelowTheBaseAddress) {
    const std::string base = "https://m.test/";
    // Each address is the base followed by its own path. SellerPageAddress picks the item or sales
    // listing by its third argument.
    EXPECT_EQ(SearchResultAddress(base, "-C1001O1/?&rp=1"), base + "r/-C1001O1/?&rp=1");
    EXPECT_EQ(ItemPageAddress(base, "31000007"), base + "item/31000007/");
    EXPECT_EQ(SellerPageAddress(base, "6700890", kSellerItemsPage),
              base + "buyer/6700890/item_1.html");
    EXPECT_EQ(SellerPageAddress(base, "6700890", kSellerSalesPage),
              base + "buyer/6700890/sales_1.html");
    EXPECT_EQ(SellerProfileAddress(base, "6700890"), base + "buyer/6700890.html");
    EXPECT_EQ(MarketplaceAddress(base, kSecondLevelPanelPath), base + "r/-C1001/");
    EXPECT_EQ(MarketplaceAddress(base, CategoryPagePath(100105)), base + "r/-C100105/");
    // NormaliseBaseAddress adds a missing final slash and leaves an existing one alone.
    EXPECT_EQ(NormaliseBaseAddress("https://m.test"), base);
    EXPECT_EQ(NormaliseBaseAddress(base), base);
}

TEST(MarketplaceAddresses, ItemIdsStayOnePathSegment) {
    struct Case {
        std::string id;
        std::string segment;
    } cases[] = {
        {"31000007", "31000007"},
        {"R12abXY", "R12abXY"},
        {"E2E-77_x~", "E2E-77_x~"},
        {"a.b", "a%2Eb"},
        {"a/b", "a%2Fb"},
        {"..", "%2E%2E"},
        {"1?x=2#y", "1%3Fx%3D2%23y"},
        {"50%", "50%25"},
        {"a b", "a%20b"},
        {"\x83\x5C", "%83%5C"},  // a CP932 character
        {"", ""},
    };
    // In these cases letters, digits and "-", "_", "~" pass unchanged. Every other byte, "."
    // included, becomes "%" plus two uppercase hex digits, so ".." or "/" cannot leave the item/
    // segment. An empty id gives "item//".
    for (const Case& c : cases) {
        EXPECT_EQ(ItemPageAddress("https://m.test/", c.id),
                  "https://m.test/item/" + c.segment + "/")
            << c.id;
    }
}

}  // namespace
}  // namespace zelvo

/*
 * Checks IniFile. Parsing keeps comments and unknown sections, and lookups ignore case. Set edits
 * in place, so Text writes back only the changed lines, each ending in CRLF. Save and Load run
 * against a temporary folder, including the reasons a failed save reports.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "support/temp_dir.h"

namespace zelvo {
namespace {

TEST(IniFile, ReadsValuesAndKeepsWhatItDoesNotKnow) {
    IniFile ini;
    ini.Parse("; comment\r\n[Config]\r\nWord= bag \r\nOrder=x\r\nInfo=2\n[Other]\nKeep=me\n");
    // Section and key names match in any case, and the spaces around " bag " are trimmed.
    EXPECT_EQ(ini.Get("config", "WORD"), "bag");
    EXPECT_EQ(ini.GetInt("Config", "Order", 7), 7);  // not a number: the default
    EXPECT_EQ(ini.GetInt("Config", "Info", 0), 2);
    EXPECT_EQ(ini.GetInt("Config", "Missing", 3), 3);
    EXPECT_TRUE(ini.GetBool("Config", "Info", false));
    EXPECT_EQ(ini.Get("Market", "BaseAddress"), std::nullopt);

    ini.Set("Config", "Word", "shoes");
    ini.Set("Config", "CheckSeller", "1");
    ini.Set("Market", "BaseAddress", "https://127.0.0.1:8443/");
    // Word is replaced where it stands. The new CheckSeller follows the last key of [Config], not
    // the file's end, and [Market] becomes the new last section. Lines parsed with LF come back
    // with CRLF.
    EXPECT_EQ(ini.Text(),
              "; comment\r\n[Config]\r\nWord=shoes\r\nOrder=x\r\nInfo=2\r\nCheckSeller=1\r\n"
              "[Other]\r\nKeep=me\r\n[Market]\r\nBaseAddress=https://127.0.0.1:8443/\r\n");
}

TEST(IniFile, ASectionWithoutANameKeepsItsKeysApart) {
    IniFile ini;
    ini.Parse("[Market]\r\nBaseAddress=https://a/\r\n[]\r\nRequestInterval=5\r\n");
    ini.Set("Config", "Word", "x");
    EXPECT_EQ(ini.Text(),
              "[Market]\r\nBaseAddress=https://a/\r\n[]\r\nRequestInterval=5\r\n"
              "[Config]\r\nWord=x\r\n");
    IniFile back;
    back.Parse(ini.Text());
    // After a round trip, a key under the nameless [] section is still not found under [Market],
    // the section written just before it.
    EXPECT_EQ(back.Get("Market", "RequestInterval"), std::nullopt);
}

TEST(IniFile, CutsLongValuesAndSavesWhole) {
    test::TempDir dir;
    const std::string path = dir.File("zlv.ini");
    IniFile ini;
    ini.Set("Config", "Word", std::string(3000, 'w'));
    ASSERT_TRUE(ini.Save(path));
    IniFile back;
    ASSERT_TRUE(back.Load(path));
    // The 3000-character value set above comes back cut to kMaxValue characters.
    EXPECT_EQ(back.Get("Config", "Word")->size(), IniFile::kMaxValue);
    EXPECT_FALSE(back.Load(dir.File("missing.ini")));
    std::string reason;
    EXPECT_FALSE(ini.Save(dir.File("no/such/folder/zlv.ini"), &reason));
    EXPECT_EQ(reason, std::generic_category().message(ENOENT));
    // A folder in the file's place: the old one stays and nothing is left beside it.
    std::filesystem::create_directory(dir.File("taken.ini"));
    EXPECT_FALSE(ini.Save(dir.File("taken.ini"), &reason));
    EXPECT_EQ(reason, std::generic_category().message(EISDIR));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken.ini")));
    EXPECT_FALSE(back.Load(dir.File("taken.ini")));  // and it is not read as a file
    EXPECT_FALSE(std::filesystem::exists(dir.File("taken.ini.new")));
}

}  // namespace
}  // namespace zelvo

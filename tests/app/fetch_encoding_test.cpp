// zelvo-fetch's two encodings against the sample marketplace: the UTF-8 file
// keeps the characters that the Shift-JIS file cannot hold and is otherwise
// the Shift-JIS file converted; a UTF-8 job stopped and resumed goes on in UTF-8.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/fetch_e2e_support.h"
#include "text/cp932_text.h"

namespace zelvo {
namespace {

using namespace e2e;
using test::ChildProcess;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The products of brand Lumen: names, colours, tags and sizes with emoji,
// rare kanji, a heart, a wave dash U+301C and a minus sign U+2212.
const std::vector<std::string> kLumenSearch = {"--word", "Lumen", "--order", "2"};

// Splits well-formed UTF-8 into characters; empty when it is not well formed.
std::vector<std::string> Utf8Characters(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        const size_t length = lead < 0x80    ? 1
                              : lead >= 0xF0 ? 4
                              : lead >= 0xE0 ? 3
                              : lead >= 0xC2 ? 2
                                             : 0;
        if (length == 0 || pos + length > text.size()) return {};
        for (size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return {};
        }
        out.emplace_back(text.substr(pos, length));
        pos += length;
    }
    return out;
}

// A character that does not come back from CP932 as it was.
bool LostInCp932(const std::string& character) {
    return Cp932ToUtf8(Utf8ToCp932(character)) != character;
}

// True iff the Shift-JIS field (in UTF-8) is the UTF-8 field with each
// character lost in CP932 shown as "?", as the wave dash "～", as the character
// CP932 folds it into, or left out (names drop their "?").
bool ShowsAsShiftJis(const std::vector<std::string>& utf8, size_t at, std::string_view sjis) {
    if (at == utf8.size()) return sjis.empty();
    const std::string& c = utf8[at];
    if (!LostInCp932(c)) {
        return sjis.substr(0, c.size()) == c &&
               ShowsAsShiftJis(utf8, at + 1, sjis.substr(c.size()));
    }
    for (const std::string& shown :
         {std::string("?"), std::string("～"), Cp932ToUtf8(Utf8ToCp932(c)), std::string()}) {
        if (sjis.substr(0, shown.size()) == shown &&
            ShowsAsShiftJis(utf8, at + 1, sjis.substr(shown.size()))) {
            return true;
        }
    }
    return false;
}

TEST(FetchEncoding, Utf8KeepsWhatShiftJisCannotHoldAndOtherwiseEqualsIt) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    const ProgramRun sjis_run = Fetch(folder, market.base(), market.CaFile(), kLumenSearch);
    ASSERT_EQ(sjis_run.exit_code, 0) << sjis_run.stderr_text;
    std::vector<std::string> utf8_args = kLumenSearch;
    utf8_args.insert(utf8_args.end(), {"--encoding", "utf-8"});
    const ProgramRun utf8_run = RunProgram(
        FetchArgv(folder, market.base(), market.CaFile(), folder.File("utf8.csv"), "0", utf8_args),
        folder.Log());
    ASSERT_EQ(utf8_run.exit_code, 0) << utf8_run.stderr_text;

    const std::string sjis = test::ReadFileBytes(folder.Csv());
    const std::string utf8_file = test::ReadFileBytes(folder.File("utf8.csv"));
    EXPECT_NE(sjis.substr(0, kBom.size()), kBom);
    ASSERT_EQ(utf8_file.substr(0, kBom.size()), kBom);
    const std::string utf8 = utf8_file.substr(kBom.size());
    ASSERT_FALSE(Utf8Characters(utf8).empty()) << "not well-formed UTF-8";

    const std::vector<std::string> sjis_lines = CsvLines(sjis);
    const std::vector<std::string> utf8_lines = CsvLines(utf8);
    ASSERT_EQ(sjis_lines.size(), 4u);  // the header and three products
    ASSERT_EQ(utf8_lines.size(), sjis_lines.size());
    EXPECT_EQ(utf8_lines[0] + "\r\n", kHeader);
    std::string kept;  // the UTF-8 file's characters that CP932 cannot hold as they are
    for (size_t line = 0; line < sjis_lines.size(); ++line) {
        const std::vector<std::string> sjis_fields = Fields(Cp932ToUtf8(sjis_lines[line]));
        const std::vector<std::string> utf8_fields = Fields(utf8_lines[line]);
        ASSERT_EQ(utf8_fields.size(), sjis_fields.size()) << line;
        for (size_t f = 0; f < utf8_fields.size(); ++f) {
            const std::vector<std::string> characters = Utf8Characters(utf8_fields[f]);
            EXPECT_TRUE(ShowsAsShiftJis(characters, 0, sjis_fields[f]))
                << "line " << line << " field " << f + 1 << ": " << utf8_fields[f] << " / "
                << sjis_fields[f];
            for (const std::string& c : characters) {
                if (LostInCp932(c)) kept += c;
            }
        }
    }
    // Names, colours, tags and sizes of the three products, in the page's own form.
    for (const char* c : {"✨", "😊", "♡", "🌿", "𠮷", "𩸽", "⭐", "〜", "−", "🎁"}) {
        EXPECT_NE(kept.find(c), std::string::npos) << c;
    }
    EXPECT_NE(utf8.find("【Lumen】✨スマイル😊 キャンバス ハンドバッグ ♡ピンク"), std::string::npos);
    EXPECT_NE(utf8.find("\"ピンク♡、ミント🌿\""), std::string::npos);
    EXPECT_NE(utf8.find("Lumen Atelier ♡"), std::string::npos);
    // The Shift-JIS file as before: "?" where a colour or a tag had such a character,
    // the name without it.
    EXPECT_NE(sjis.find(Sjis("\"ピンク?、ミント?\"")), std::string::npos);
    EXPECT_NE(sjis.find(Sjis("\"【Lumen】スマイル キャンバス ハンドバッグ ピンク\"")),
              std::string::npos);
}

// A UTF-8 job asks for its keyword as typed: "♡", which CP932 lacks, finds
// the pouch with a heart in its name. A Shift-JIS job asks for "?" and finds
// nothing.
TEST(FetchEncoding, AUtf8JobSearchesForTheKeywordAsTyped) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    const std::vector<std::string> heart = {"--word", "Lumen ♡"};
    std::vector<std::string> utf8_args = heart;
    utf8_args.insert(utf8_args.end(), {"--encoding", "utf-8"});
    const ProgramRun utf8_run = RunProgram(
        FetchArgv(folder, market.base(), market.CaFile(), folder.File("utf8.csv"), "0", utf8_args),
        folder.Log());
    ASSERT_EQ(utf8_run.exit_code, 0) << utf8_run.stderr_text;
    const std::vector<std::string> lines =
        CsvLines(test::ReadFileBytes(folder.File("utf8.csv")).substr(kBom.size()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("ハンドバッグ ♡ピンク"), std::string::npos) << lines[1];

    const ProgramRun sjis_run = Fetch(folder, market.base(), market.CaFile(), heart);
    EXPECT_EQ(sjis_run.exit_code, 1) << sjis_run.stderr_text;
}

// A UTF-8 job stopped after its first product and resumed goes on in UTF-8:
// the finished file equals one written in a single run.
TEST(FetchEncoding, AResumedUtf8JobStaysUtf8) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    std::vector<std::string> args = kLumenSearch;
    args.insert(args.end(), {"--encoding", "utf-8"});
    const ProgramRun whole = RunProgram(
        FetchArgv(folder, market.base(), market.CaFile(), folder.File("whole.csv"), "0", args),
        folder.Log());
    ASSERT_EQ(whole.exit_code, 0) << whole.stderr_text;

    ChildProcess stopped(
        FetchArgv(folder, market.base(), market.CaFile(), folder.Csv(), "1500", args),
        {folder.Log() + ".out", folder.Log()});
    ASSERT_TRUE(stopped.started());
    ASSERT_TRUE(WaitWhileRunning(stopped, [&] { return PartLines(folder) >= 2; }))
        << test::ReadFileBytes(folder.Log());
    stopped.Signal(SIGINT);
    ASSERT_EQ(stopped.Wait(30s), 130) << test::ReadFileBytes(folder.Log());
    ASSERT_LT(CsvLines(test::ReadFileBytes(folder.Csv())).size(), 4u);

    // Asking for Shift-JIS now is refused: the file goes on in its own encoding.
    const ProgramRun refused =
        Fetch(folder, market.base(), market.CaFile(), {"--resume", "--encoding", "shift-jis"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.stderr_text.find("--encoding"), std::string::npos) << refused.stderr_text;

    const ProgramRun resumed = Fetch(folder, market.base(), market.CaFile(), {"--resume"});
    ASSERT_EQ(resumed.exit_code, 0) << resumed.stderr_text;
    EXPECT_EQ(test::ReadFileBytes(folder.Csv()), test::ReadFileBytes(folder.File("whole.csv")));
}

}  // namespace
}  // namespace zelvo

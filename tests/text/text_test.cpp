
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "text/cp932_search.h"
#include "text/cp932_text.h"
#include "text/page_lines.h"
#include "text/user_defined_codes.h"

namespace zelvo {
namespace {

// "ソ" is 0x83 0x5C and "表" is 0x95 0x5C in CP932: both end in the byte of "\".
// "ア" is 0x83 0x41: its trail byte is "A".
const std::string kSo = "\x83\x5C";
const std::string kHyo = "\x95\x5C";
const std::string kA = "\x83\x41";

TEST(Utf8ToCp932, ConvertsAndMarksWhatCp932CannotHold) {
    struct Case {
        std::string utf8;
        std::string cp932;
    } cases[] = {
        {"", ""},
        {"plain ascii <a>", "plain ascii <a>"},
        {"ソ表", kSo + kHyo},
        {"≫", "\x81\xE2"},
        {"　", "\x81\x40"},
        {"”", "\x81\x68"},
        {"a™b", "a?b"},                      // no CP932 character
        {"𠮷野家", "?\x96\xec\x89\xc6"},     // four-byte character
        {"x\xC3y", "x?y"},                   // lead byte without its continuation
        {"x\x80\x80y", "x??y"},              // stray continuation bytes
        {"end\xE3\x81", "end?"},             // cut off at the end
        {"a\U000E0041b\U000E007F", "a?b?"},  // tag characters, each a "?" of its own
        {"\xFF", "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
    }
}

TEST(Cp932ToUtf8, RoundTripsAndMarksInvalidBytes) {
    EXPECT_EQ(Cp932ToUtf8(kSo + kHyo + "abc"), "ソ表abc");
    EXPECT_EQ(Cp932ToUtf8(Utf8ToCp932("全カテゴリ≫【指名レスポンス出品】")),
              "全カテゴリ≫【指名レスポンス出品】");
    EXPECT_EQ(Cp932ToUtf8("a\x81"), "a?");  // lead byte at the end
    EXPECT_EQ(Cp932ToUtf8("\xA0z"), "?z");
}

// A text far longer than any buffer comes out whole both ways, bad bytes
// early on included.
TEST(Cp932ToUtf8, ConvertsLongTextsWholeBothWays) {
    std::string utf8 = "\xFF";
    std::string cp932 = "?";
    for (int i = 0; i < 5000; ++i) {
        utf8 += "\xE3\x81\x82z";
        cp932 += "\x82\xA0z";
    }
    EXPECT_TRUE(Utf8ToCp932(utf8) == cp932);
    EXPECT_TRUE(Cp932ToUtf8(cp932) == "?" + utf8.substr(1));
    EXPECT_TRUE(Cp932ToUtf8("\x80" + cp932.substr(1)) == "?" + utf8.substr(1));
}

// Without a table, the characters that CP932 folds into another and the
// private-use ones go to their CP932 codes; these are the ones a table keeps.
TEST(Utf8ToCp932, FoldsWithoutATable) {
    EXPECT_EQ(Utf8ToCp932("〜−¥"), "\x81\x60\x81\x7C\x5C");
    EXPECT_EQ(Utf8ToCp932("\uE000\uE757"), "\xF0\x40\xF9\xFC");
    EXPECT_EQ(Cp932ToUtf8("\x81\x60"), "～");
}

// With a table, every well-formed character comes back as it was; the codes
// are double-byte characters of the user-defined area to every search.
TEST(UserDefinedCodes, KeepEveryCharacterForTheTablesLife) {
    const std::string page = "A😊b〜c−¥d\uE000™𠮷😊\uE757";
    UserDefinedCodes codes;
    std::string cp932;
    {
        UserDefinedCodes::Scope scope(codes);
        cp932 = Utf8ToCp932(page);
        EXPECT_EQ(Cp932ToUtf8(cp932), page);
        // Ordinary characters convert as without a table; invalid bytes still become "?".
        EXPECT_EQ(Utf8ToCp932("ソ表≫"), kSo + kHyo + "\x81\xE2");
        EXPECT_EQ(Utf8ToCp932("x\xC3y\xED\xA0\x80"), "x?y?");  // a surrogate is no character
        EXPECT_EQ(Cp932ToUtf8("a\x81"), "a?");
        // A flag's tag characters come back too.
        const std::string flag = "\U0001F3F4\U000E0067\U000E0062\U000E007F";
        EXPECT_EQ(Cp932ToUtf8(Utf8ToCp932(flag)), flag);
    }
    // 😊 (twice), 〜, −, ¥, U+E000, ™, 𠮷, U+E757: eight codes, one each; then the flag's
    // black flag and its three tag characters.
    EXPECT_EQ(codes.size(), 12u);
    // The others come from the top down; a private-use character keeps its own
    // code while that is free (U+E000), else takes the next one (U+E757).
    EXPECT_EQ(cp932.substr(1, 2), "\xF9\xFC");  // 😊, the first
    EXPECT_EQ(cp932.substr(4, 2), "\xF9\xFB");  // 〜
    EXPECT_NE(cp932.find("\xF0\x40"), std::string::npos);
    EXPECT_EQ(cp932.substr(cp932.size() - 2), "\xF9\xF6");
    // Every code is one character: a search for a trail byte's look-alike never hits.
    EXPECT_EQ(FindText(cp932, "b"), 3u);
    EXPECT_EQ(FindText(cp932, "@"), std::string::npos);  // 0x40, the trail byte of F040
    // Without the table, the same bytes are plain user-defined characters.
    EXPECT_EQ(Cp932ToUtf8("\xF0\x40"), "\uE000");
}

// A code that the job's own texts use (a private-use character the user
// typed) is never given to another character.
TEST(UserDefinedCodes, CodesInTheJobsTextsAreReserved) {
    UserDefinedCodes codes;
    codes.ReserveCodesIn("a\xF9\xFC" + kSo);  // U+E757, the first code given from the top
    UserDefinedCodes::Scope scope(codes);
    const std::string emoji = Utf8ToCp932("😊");
    EXPECT_EQ(emoji, "\xF9\xFB");
    EXPECT_EQ(Utf8ToCp932("\uE757"), "\xF9\xFC");
    EXPECT_EQ(Cp932ToUtf8("\xF9\xFC" + emoji), "\uE757😊");
}

// When all 1,880 codes are given, further characters become "?".
TEST(UserDefinedCodes, AFullAreaGivesQuestionMarks) {
    UserDefinedCodes codes;
    UserDefinedCodes::Scope scope(codes);
    std::string many;
    for (char32_t cp = 0x1F000; cp < 0x1F000 + 1880; ++cp) {
        many += static_cast<char>(0xF0);
        many += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        many += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        many += static_cast<char>(0x80 | (cp & 0x3F));
    }
    const std::string cp932 = Utf8ToCp932(many);
    EXPECT_EQ(cp932.size(), 2u * 1880);
    EXPECT_EQ(cp932.find('?'), std::string::npos);
    EXPECT_EQ(Utf8ToCp932("🧡\uE000"), "??");
    EXPECT_EQ(Cp932ToUtf8(cp932), many);
}

TEST(Trim, RemovesControlBytesAndSpacesOnly) {
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim(" \t\r\n"), "");
    EXPECT_EQ(Trim("\x01 a b \x1F"), "a b");
    const std::string ideographic = "\x81\x40x\x81\x40";
    EXPECT_EQ(Trim(ideographic), ideographic);
}

TEST(FindText, NeverMatchesOnATrailByte) {
    struct Case {
        std::string text;
        std::string needle;
        size_t expected;
    } cases[] = {
        {"abc", "c", 2},
        {"abc", "", 0},
        {"abc", "abcd", std::string::npos},
        {kSo + "\\", "\\", 2},  // the trail 0x5C of ソ is skipped
        {kSo + kHyo, "\\", std::string::npos},
        {kA + "A", "A", 2},  // trail byte "A" of ア is skipped
        {kA, "A", std::string::npos},
        {"x" + kSo, kSo, 1},
        {"\x83" + kSo, kSo, std::string::npos},  // would start on a trail byte
        {"\x83\x83" + kSo, kSo, 2},
        {kA, "\x83", std::string::npos},  // half of ア
        {"a\x83", "\x83", 1},             // a lead byte alone at the end is whole
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindText(c.text, c.needle), c.expected) << c.text << " / " << c.needle;
    }
    EXPECT_EQ(FindText("a,b,c", ",", 2), 3u);
}

TEST(ReplaceAllNoCase, FoldsAsciiLettersOnlyAndDoesNotRescan) {
    struct Case {
        std::string text, from, to, expected;
    } cases[] = {
        {"a&amp;b&AMP;c&Amp;", "&amp;", "&", "a&b&c&"},
        {"&amp;amp;", "&amp;", "&", "&amp;"},  // no re-scan of the result
        {"aaa", "aa", "b", "ba"},              // left to right
        {"xyz", "", "q", "xyz"},
        {"x?y?", "?", "", "xy"},
        {kA + "a", "a", "b", kA + "b"},  // trail "A" of ア is not a letter
        {kSo + "\\\\", "\\", "/", kSo + "//"},
        {"&NBSP;x&nbsp;", "&nbsp;", " ", " x "},
        {"price_t_123PRICE_T_", "price_t_", "", "123"},
        // A lead byte alone never takes half a character, so nothing after it
        // starts on a trail byte: 0x83 0x83 | 0x83 0x40 stays.
        {"\x83\x83\x83\x40", "\x83", "", "\x83\x83\x83\x40"},
        {"a\x83", "\x83", "b", "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceAllNoCase(c.text, c.from, c.to), c.expected) << c.text;
    }
    // A needle with a double-byte character compares its trail byte exactly:
    // "ア" (0x83 0x41) must not match 0x83 0x61.
    EXPECT_EQ(ReplaceAllNoCase("\x83\x61", kA, "x"), "\x83\x61");
    EXPECT_EQ(RemoveAllNoCase(Sjis("1件,2件"), Sjis("件")), "1,2");
}

TEST(StripTags, RemovesEveryTagLeftToRight) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"", ""},
        {"no tags here", "no tags here"},
        {"<b>", ""},
        {"a<b>c", "ac"},
        {"<a href=\"x\">link</a> &amp; more", "link &amp; more"},
        {"a < b", "a < b"},  // never closed: stays with what follows
        {"x<y <z>w", "xw"},  // the first "<" starts the tag
        {"1 > 0<i>!</i>", "1 > 0!"},
        {"&yen;<span>5</span>", "&yen;5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StripTags(c.text), c.expected) << c.text;
    }
}

TEST(SplitText, AppendsNonEmptyPiecesAfterWhatTheListHolds) {
    struct Case {
        std::string text, separator;
        std::vector<std::string> expected;
    } cases[] = {
        {"", ",", {}},
        {",", ",", {}},
        {"abc", ",", {"abc"}},
        {"a,b", ",", {"a", "b"}},
        {",a,,b,", ",", {"a", "b"}},
        {" a , b ", ",", {" a ", " b "}},
        {"12,345,", ",", {"12", "345"}},
        {"a::b::", "::", {"a", "b"}},
        {"https://www.zelvo.com/buyer/123.html",
         "/",
         {"https:", "www.zelvo.com", "buyer", "123.html"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces;
        SplitText(c.text, c.separator, pieces);
        EXPECT_EQ(pieces, c.expected) << c.text;
    }
    std::vector<std::string> pieces{"kept"};
    SplitText("x,y", ",", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "x", "y"}));
}

TEST(CleanLineText, GivesTheVisibleTextInCp932) {
    EXPECT_EQ(CleanLineText("  <td>\t</td>  \r"), "");
    EXPECT_EQ(CleanLineText("\t<h1 class=\"t\"> ソ表 </h1>"), kSo + kHyo);
    EXPECT_EQ(CleanLineText("<p>a™b</p>"), "a?b");
    EXPECT_EQ(CleanLineText("<span>&yen;12,800</span>"), "&yen;12,800");
    EXPECT_EQ(ConvertedLine("  <p>≫</p> "), "<p>\x81\xE2</p>");
}

TEST(LineHeadIs, ComparesTheFirstThreeBytesOfTheTrimmedLine) {
    EXPECT_TRUE(LineHeadIs("   <a href=x>", "<a "));
    EXPECT_TRUE(LineHeadIs("\t<li class=\"x\">", "<li"));
    EXPECT_FALSE(LineHeadIs("<A href=x>", "<a "));
    EXPECT_FALSE(LineHeadIs("<a", "<a "));
    EXPECT_FALSE(LineHeadIs("", "<p "));
    EXPECT_FALSE(LineHeadIs("x <p class>", "<p "));
    EXPECT_TRUE(LineHasMarker(" <p class=\"price_txt\">", "price_txt"));
    EXPECT_FALSE(LineHasMarker("<p class=\"Price_txt\">", "price_txt"));
}

TEST(ToIntOr, AcceptsPlainDecimalIntegersOnly) {
    struct Case {
        std::string text;
        int expected;
    } cases[] = {
        {"0", 0},    {"42", 42},          {"-3", -3}, {"", -1},
        {"-", -1},   {" 4", -1},          {"4 ", -1}, {"1,000", -1},
        {"12a", -1}, {"99999999999", -1}, {"+5", -1}, {"0x10", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToIntOr(c.text, -1), c.expected) << c.text;
    }
}

TEST(ToIntClampedOr, ClampsNumbersBeyondIntInsteadOfFallingBack) {
    struct Case {
        std::string text;
        int expected;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"-3", -3},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999", INT_MAX},
        {"000000000000000000001", 1},
        {"-2147483649", INT_MIN},
        {"", -1},
        {"-", -1},
        {" 4", -1},
        {"1,000", -1},
        {"99999999999x", -1},
        {"+5", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToIntClampedOr(c.text, -1), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace zelvo

// The conversion over every code, both ways: every single byte and every pair
// of bytes as CP932, every Unicode scalar value and a wide sample of invalid
// UTF-8. On Linux each result is compared with what the C library's "CP932"
// converter gives (the bytes the program wrote before it had a table of its
// own); on every system the whole is compared with a fixed digest, so that a
// build for another system proves the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "text/cp932_text.h"

#if __has_include(<iconv.h>)
#include <iconv.h>
#define ZELVO_HAVE_ICONV 1
#endif

namespace zelvo {
namespace {

// 64-bit FNV-1a over the length and bytes of each result.
class Digest {
public:
    void Add(std::string_view bytes) {
        Byte(static_cast<unsigned char>(bytes.size()));
        for (char c : bytes) Byte(static_cast<unsigned char>(c));
    }
    std::uint64_t value() const { return value_; }

private:
    void Byte(unsigned char b) {
        value_ ^= b;
        value_ *= 0x100000001B3u;
    }
    std::uint64_t value_ = 0xCBF29CE484222325u;
};

std::string EncodeUtf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Calls `visit` with every input of the CP932 side: each single byte and each
// pair of bytes (lead bytes with any trail, the others as two characters).
void ForEachCp932Input(const std::function<void(const std::string&)>& visit) {
    for (int first = 0; first < 0x100; ++first) {
        visit(std::string(1, static_cast<char>(first)));
        for (int second = 0; second < 0x100; ++second) {
            visit(std::string{static_cast<char>(first), static_cast<char>(second)});
        }
    }
}

// Calls `visit` with every input of the UTF-8 side: each scalar value, each
// pair of bytes, and three and four bytes from every byte 0x80-0xFF followed
// by the bytes around the edges of the continuation range.
void ForEachUtf8Input(const std::function<void(const std::string&)>& visit) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp < 0xD800 || cp > 0xDFFF) visit(EncodeUtf8(cp));
    }
    for (int first = 0x80; first < 0x100; ++first) {
        for (int second = 0; second < 0x100; ++second) {
            visit(std::string{static_cast<char>(first), static_cast<char>(second)});
        }
    }
    const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90,
                                   0x9F, 0xA0, 0xBF, 0xC0, 0xE3, 0xF4, 0xFF};
    for (int first = 0x80; first < 0x100; ++first) {
        for (unsigned char second : edges) {
            for (unsigned char third : edges) {
                const std::string three{static_cast<char>(first), static_cast<char>(second),
                                        static_cast<char>(third)};
                visit(three);
                for (unsigned char fourth : edges) visit(three + static_cast<char>(fourth));
            }
        }
    }
}

// Change these only with a table made again from the C library's converter
// (tools/cp932-table/regenerate) and the comparison below passing on Linux.
constexpr std::uint64_t kCp932ToUtf8Digest = 0x81187F6C11CEF914u;
constexpr std::uint64_t kUtf8ToCp932Digest = 0xCA6889C01481610Du;

TEST(Cp932Table, EveryCodeGivesTheSameBytesOnEverySystem) {
    Digest to_utf8;
    ForEachCp932Input([&](const std::string& in) { to_utf8.Add(Cp932ToUtf8(in)); });
    Digest to_cp932;
    ForEachUtf8Input([&](const std::string& in) { to_cp932.Add(Utf8ToCp932(in)); });
    EXPECT_EQ(to_utf8.value(), kCp932ToUtf8Digest) << std::hex << to_utf8.value();
    EXPECT_EQ(to_cp932.value(), kUtf8ToCp932Digest) << std::hex << to_cp932.value();
}

#ifdef ZELVO_HAVE_ICONV

// The conversion as the program did it through the C library: convert up to
// the first sequence the converter refuses, put one "?" for the bad sequence
// that `skip` measures, go on after it.
std::string ThroughTheCLibrary(iconv_t cd, std::string_view in,
                               size_t (*skip)(std::string_view rest)) {
    std::string out;
    char buffer[64];
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (!in.empty()) {
        char* src = const_cast<char*>(in.data());
        size_t src_left = in.size();
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
        out.append(buffer, sizeof buffer - dst_left);
        in.remove_prefix(in.size() - src_left);
        if (rc != static_cast<size_t>(-1)) break;
        out += '?';
        in.remove_prefix(skip(in));
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

// A bad CP932 sequence: a lead byte with the byte after it, else one byte.
size_t Cp932BadSequence(std::string_view s) {
    return IsLeadByte(static_cast<unsigned char>(s[0])) && s.size() >= 2 ? 2 : 1;
}

// A bad UTF-8 sequence: a lead byte with the continuation bytes that follow
// it, as many as it announces (a whole character that CP932 lacks).
size_t Utf8BadSequence(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    const size_t expected = lead >= 0xC2 && lead <= 0xDF   ? 2
                            : lead >= 0xE0 && lead <= 0xEF ? 3
                            : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                           : 1;
    size_t n = 1;
    while (n < expected && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    return n;
}

// The converter drops the tag characters U+E0000-U+E007F without a word; the
// program made each one "?" before the converter saw it.
bool IsTagCharacter(std::string_view utf8) {
    const Utf8Char c = DecodeUtf8(utf8);
    return c.length == utf8.size() && c.code_point >= 0xE0000 && c.code_point <= 0xE007F;
}

#endif  // ZELVO_HAVE_ICONV

TEST(Cp932Table, EveryCodeConvertsAsTheCLibraryDid) {
#ifndef ZELVO_HAVE_ICONV
    GTEST_SKIP() << "no C library converter to compare with here; the digest stands for it";
#else
    const iconv_t to_utf8 = iconv_open("UTF-8", "CP932");
    const iconv_t to_cp932 = iconv_open("CP932", "UTF-8");
    if (to_utf8 == reinterpret_cast<iconv_t>(-1) || to_cp932 == reinterpret_cast<iconv_t>(-1)) {
        GTEST_SKIP() << "the C library has no CP932 converter";
    }
    int differences = 0;
    const auto compare = [&differences](const std::string& in, const std::string& ours,
                                        const std::string& theirs) {
        if (ours == theirs || ++differences > 20) return;
        std::string hex;
        for (char c : in) hex += " " + std::to_string(static_cast<unsigned char>(c));
        ADD_FAILURE() << "input bytes" << hex << ": ours \"" << ours << "\", the C library's \""
                      << theirs << "\"";
    };
    ForEachCp932Input([&](const std::string& in) {
        compare(in, Cp932ToUtf8(in), ThroughTheCLibrary(to_utf8, in, Cp932BadSequence));
    });
    ForEachUtf8Input([&](const std::string& in) {
        compare(in, Utf8ToCp932(in),
                IsTagCharacter(in) ? "?" : ThroughTheCLibrary(to_cp932, in, Utf8BadSequence));
    });
    EXPECT_EQ(differences, 0);
    iconv_close(to_utf8);
    iconv_close(to_cp932);
#endif
}

// The codes that differ between the C library's CP932 and other CP932 tables,
// spelled out: the characters CP932 folds into another go one way only, a
// character with two or three codes takes the one the C library chose, and
// the bytes it has no character for stay "?".
TEST(Cp932Table, OneWayCodesDuplicatesAndBytesWithoutACharacter) {
    struct Case {
        const char* utf8;
        std::string cp932;
    };
    const Case one_way[] = {
        {"\u00A2", "\x81\x91"}, {"\u00A3", "\x81\x92"}, {"\u00A5", "\x5C"},
        {"\u00AC", "\x81\xCA"}, {"\u2014", "\x81\x5C"}, {"\u2016", "\x81\x61"},
        {"\u203E", "\x7E"},     {"\u2212", "\x81\x7C"}, {"\u301C", "\x81\x60"},
    };
    for (const Case& c : one_way) {
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
        EXPECT_NE(Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
    }
    const Case duplicates[] = {
        {"\u2170", "\xFA\x40"},  // also 0xEEEF
        {"\uFFE2", "\x81\xCA"},  // also 0xEEF9 and 0xFA54
        {"\u2252", "\x81\xE0"},  // also 0x8790
    };
    for (const Case& c : duplicates) {
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
    }
    EXPECT_EQ(Cp932ToUtf8("\x81\x5C"), "\u2015");
    EXPECT_EQ(Cp932ToUtf8("\x81\x60"), "\uFF5E");
    EXPECT_EQ(Cp932ToUtf8("\x80\xA0\xFD\xFE\xFFz"), "?????z");
    EXPECT_EQ(Cp932ToUtf8("\x85\x40\xEE\xEF\x87\x90"), "?\u2170\u2252");  // unassigned first
    EXPECT_EQ(Cp932ToUtf8("\xF0\x40\xF9\xFC"), "\uE000\uE757");
    EXPECT_EQ(Utf8ToCp932("\uE758\U0001F600"), "??");
}

}  // namespace
}  // namespace zelvo

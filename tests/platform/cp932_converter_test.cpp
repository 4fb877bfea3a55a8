#include "platform/cp932_converter.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo::platform {
namespace {

using Direction = Cp932Converter::Direction;

// The converter converts up to the first sequence it cannot, appends to what
// the caller has, and says how far it got; the caller goes on from there.
TEST(Cp932Converter, StopsAtWhatItCannotConvert) {
    struct Case {
        const char* name;
        Direction direction;
        std::string in;
        std::string out;
        size_t converted;
    };
    const Case cases[] = {
        {"all of it", Direction::kUtf8ToCp932, "a\xE3\x81\x82", "a\x82\xA0", 4},
        {"a character CP932 lacks", Direction::kUtf8ToCp932,
         "a\xF0\x9F\x98\x80"
         "b",
         "a", 1},
        {"invalid UTF-8", Direction::kUtf8ToCp932, "ab\xFF", "ab", 2},
        {"cut off at the end", Direction::kUtf8ToCp932, "a\xE3\x81", "a", 1},
        {"back to UTF-8", Direction::kCp932ToUtf8, "a\x82\xA0", "a\xE3\x81\x82", 3},
        {"a lone lead byte", Direction::kCp932ToUtf8, "a\x82", "a", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cp932Converter converter(c.direction);
        ASSERT_TRUE(converter.Ready());
        std::string out = "kept:";
        EXPECT_EQ(converter.Convert(c.in, out), c.converted);
        EXPECT_EQ(out, "kept:" + c.out);
    }
}

// A text larger than the converter's buffer comes out whole, both ways, and a
// converter is used again after it stopped.
TEST(Cp932Converter, ConvertsLongTextsAndIsUsedAgain) {
    std::string utf8;
    std::string cp932;
    for (int i = 0; i < 5000; ++i) {
        utf8 += "\xE3\x81\x82z";
        cp932 += "\x82\xA0z";
    }
    Cp932Converter to_cp932(Direction::kUtf8ToCp932);
    Cp932Converter to_utf8(Direction::kCp932ToUtf8);
    std::string out;
    EXPECT_EQ(to_cp932.Convert("\xFF", out), 0u);
    EXPECT_EQ(to_cp932.Convert(utf8, out), utf8.size());
    EXPECT_TRUE(out == cp932);
    out.clear();
    EXPECT_EQ(to_utf8.Convert(cp932, out), cp932.size());
    EXPECT_TRUE(out == utf8);
}

}  // namespace
}  // namespace zelvo::platform

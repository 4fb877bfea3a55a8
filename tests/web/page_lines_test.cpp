/*
 * Checks that PageLines splits a body into lines at CRLF, lone CR and lone LF, keeps working after
 * a move, and that LoadPageLines replaces whatever a PageLines held with a file's lines, or with
 * none.
 */
#include "web/page_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zelvo {
namespace {

// Copies every line out by index, so that a whole page compares with one EXPECT_EQ.
std::vector<std::string> Lines(const PageLines& page) {
    std::vector<std::string> out;
    for (size_t i = 0; i < page.size(); ++i) out.emplace_back(page[i]);
    return out;
}

// An LF followed by a CR is two line ends, not one pair, so "a\n\rb" holds an empty line; a NUL
// byte stays inside its line.
TEST(PageLines, SplitsAtCrLfLoneCrAndLoneLf) {
    struct Case {
        std::string body;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\nb\n", {"a", "b"}},  // no empty line after the last line end
        {"a\n\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then a lone CR
        {std::string("x\0y\nz", 5), {std::string("x\0y", 3), "z"}},
    };
    for (const Case& c : cases) {
        PageLines page(c.body);
        EXPECT_EQ(Lines(page), c.lines);
    }
}

TEST(PageLines, SurvivesBeingMoved) {
    PageLines first(std::string("ab\ncd"));
    PageLines second = std::move(first);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1], "cd");
    // Has accepts only indexes from 0 to size() - 1, here 0 and 1.
    EXPECT_TRUE(second.Has(1));
    EXPECT_FALSE(second.Has(2));
    EXPECT_FALSE(second.Has(-1));
}

TEST(LoadPageLines, ReadsTheFileOrGivesNoLines) {
    test::TempDir dir;
    PageLines page(std::string("stale\n"));
    // A file that cannot be read gives false and also clears the stale line.
    EXPECT_FALSE(LoadPageLines(dir.File("missing.dat"), page));
    EXPECT_TRUE(page.empty());

    test::WriteFileBytes(dir.File("page.dat"), "<html>\r\n<p>x</p>\r\n");
    EXPECT_TRUE(LoadPageLines(dir.File("page.dat"), page));
    EXPECT_EQ(Lines(page), (std::vector<std::string>{"<html>", "<p>x</p>"}));

    test::WriteFileBytes(dir.File("empty.dat"), "");
    EXPECT_TRUE(LoadPageLines(dir.File("empty.dat"), page));
    EXPECT_TRUE(page.empty());
}

}  // namespace
}  // namespace zelvo

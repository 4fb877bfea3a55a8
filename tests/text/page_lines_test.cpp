/*
 * Checks how PageLines splits a body into lines and how LoadPageLines fills one from a file. CR
 * LF, a lone CR and a lone LF each end one line, and no empty line follows the last line end. The
 * random test compares every split against SplitByteByByte, a one-byte-at-a-time reference. The
 * load tests cover a missing file, an empty file, a large file and a folder. A failed load returns
 * false and leaves the page empty.
 */
#include "text/page_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

std::vector<std::string> Lines(const PageLines& page) {
    std::vector<std::string> out;
    // Copies each line into a std::string, so a whole page compares against a vector in a single
    // EXPECT_EQ.
    for (size_t i = 0; i < page.size(); ++i) out.emplace_back(page[i]);
    return out;
}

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
        {"a\r\r\nb", {"a", "", "b"}},  // lone CR, then CR LF
        {"a\n\r", {"a", ""}},          // trailing lone CR after LF
        {"a\r", {"a"}},
        {"\n", {""}},
        {"\r", {""}},
        {"\n\n\r\n\r\r", {"", "", "", "", ""}},
        {"\r\n\r\n", {"", ""}},
        {"a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        PageLines page(c.body);
        EXPECT_EQ(Lines(page), c.lines);
    }
}

// The splitting rules applied one byte at a time, to check the scanning
// (which works in blocks) on bodies where line ends straddle block edges.
std::vector<std::string> SplitByteByByte(const std::string& body) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' || body[i] == '\n') {
            lines.push_back(line);
            line.clear();
            // A CR directly followed by LF is one line end, so the LF is skipped. For "a\r\nb",
            // the CR at index 1 pushes "a" and skips index 2, then "b" follows.
            if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
        } else {
            line.push_back(body[i]);
        }
    }
    // Only a non-empty tail is added, so "a\n" gives {"a"}. "\n" still gives {""}, because the
    // push happened at the line end.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

TEST(PageLines, SplitsLongMixedBodiesLikeTheByteRules) {
    // A fixed seed gives every run the same bodies, so a failure can be repeated.
    unsigned state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        // The remainder picks one of the four alphabet bytes, so lone CRs, lone LFs, CR LF pairs
        // and runs of them all turn up often.
        return (state >> 16) % 4;
    };
    const char alphabet[] = {'a', '\r', '\n', 'b'};
    // Neighbouring lengths move the end of the body by one byte each, and 5000 spans many blocks.
    for (size_t length : {239u, 240u, 241u, 481u, 5000u}) {
        for (int round = 0; round < 20; ++round) {
            std::string body;
            for (size_t i = 0; i < length; ++i) body.push_back(alphabet[next()]);
            // Length and round name the failing body.
            EXPECT_EQ(Lines(PageLines(body)), SplitByteByByte(body)) << length << "/" << round;
        }
    }
}

TEST(PageLines, SurvivesBeingMoved) {
    PageLines first(std::string("ab\ncd"));
    PageLines second = std::move(first);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1], "cd");
    EXPECT_TRUE(second.Has(1));
    EXPECT_FALSE(second.Has(2));
    // Has takes a signed index, and both -1 and size() are out of range.
    EXPECT_FALSE(second.Has(-1));
}

TEST(LoadPageLines, ReadsTheFileOrGivesNoLines) {
    test::TempDir dir;
    // The page starts with a line, so the next check shows that a failed load clears it.
    PageLines page(std::string("stale\n"));
    EXPECT_FALSE(LoadPageLines(dir.File("missing.dat"), page));
    EXPECT_TRUE(page.empty());

    test::WriteFileBytes(dir.File("page.dat"), "<html>\r\n<p>x</p>\r\n");
    EXPECT_TRUE(LoadPageLines(dir.File("page.dat"), page));
    EXPECT_EQ(Lines(page), (std::vector<std::string>{"<html>", "<p>x</p>"}));

    test::WriteFileBytes(dir.File("empty.dat"), "");
    // An existing empty file is a success with no lines, unlike a missing one.
    EXPECT_TRUE(LoadPageLines(dir.File("empty.dat"), page));
    EXPECT_TRUE(page.empty());
}

TEST(LoadPageLines, ReadsFilesLargerThanAnyFirstBuffer) {
    test::TempDir dir;
    std::string body;
    // About 750 KB of CR LF lines, each line different in its number.
    for (int i = 0; i < 40000; ++i) body += "<p>line " + std::to_string(i) + "</p>\r\n";
    test::WriteFileBytes(dir.File("big.dat"), body);
    PageLines page;
    ASSERT_TRUE(LoadPageLines(dir.File("big.dat"), page));
    // With no empty line after the final CR LF, exactly 40000 lines result.
    ASSERT_EQ(page.size(), 40000u);
    EXPECT_EQ(page[0], "<p>line 0</p>");
    EXPECT_EQ(page[39999], "<p>line 39999</p>");
}

TEST(LoadPageLines, FailsOnAFolder) {
    test::TempDir dir;
    PageLines page(std::string("stale\n"));
    // The folder's own path, converted to the UTF-8 form LoadPageLines takes.
    EXPECT_FALSE(LoadPageLines(platform::Utf8FromPath(dir.path()), page));
    EXPECT_TRUE(page.empty());
}

}  // namespace
}  // namespace zelvo

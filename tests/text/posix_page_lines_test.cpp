// Page lines from what only POSIX has: a FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "text/page_lines.h"

namespace zelvo {
namespace {

TEST(LoadPageLines, ReadsAFileWhoseSizeIsNotKnownBeforehand) {
    // A pipe reports no size, so the body grows as it arrives.
    test::TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string body;
    std::vector<std::string> rows;
    for (int i = 0; i < 20000; ++i) {
        rows.push_back("row " + std::to_string(i));
        body += rows.back() + "\n";
    }
    std::thread writer([&] { test::WriteFileBytes(fifo, body); });
    PageLines page;
    const bool loaded = LoadPageLines(fifo, page);
    writer.join();
    ASSERT_TRUE(loaded);
    std::vector<std::string> lines;
    for (size_t i = 0; i < page.size(); ++i) lines.emplace_back(page[i]);
    EXPECT_EQ(lines, rows);
}

}  // namespace
}  // namespace zelvo

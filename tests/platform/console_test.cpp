#include "platform/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace zelvo::platform {
namespace {

// A file is no terminal and has no width; a wait for a stop that does not
// come ends after its time.
TEST(Console, AFileIsNoTerminalAndAWaitEnds) {
    test::TempDir dir;
    std::FILE* file = std::fopen(dir.File("out.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(IsTerminal(file));
    EXPECT_EQ(TerminalColumns(file), std::nullopt);
    std::fclose(file);

    StopSignals signals;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(signals.Wait(std::chrono::milliseconds(20)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
}

}  // namespace
}  // namespace zelvo::platform

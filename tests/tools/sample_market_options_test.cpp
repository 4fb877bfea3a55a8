// zelvo-sample-market's picture options run as a program: values it cannot
// use are refused before it starts, with the option named.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

#ifndef ZELVO_SAMPLE_MARKET
#error "the sample marketplace's path must be given"
#endif

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

// Each case starts the marketplace on port 0 with a 5 s lifetime and one picture value it must
// refuse; a refusal is a nonzero exit within 20 s, nothing on standard output, and the option
// named on standard error.
TEST(SampleMarketOptions, UnusablePictureValuesAreRefused) {
    struct Case {
        const char* option;
        const char* value;
    };
    // The origins lack a scheme or host, use ftp, or add a path, query or user part; the sizes are
    // negative, 16385, or carry a suffix.
    const Case cases[] = {
        {"--picture-origin", "127.0.0.1:4443"},
        {"--picture-origin", "ftp://127.0.0.1:4443"},
        {"--picture-origin", "https://"},
        {"--picture-origin", "https://127.0.0.1:4443/img"},
        {"--picture-origin", "https://127.0.0.1:4443?x"},
        {"--picture-origin", "https://user@127.0.0.1:4443"},
        {"--picture-kb", "-1"},
        {"--picture-kb", "16385"},
        {"--picture-kb", "40k"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        ChildProcess market(
            {ZELVO_SAMPLE_MARKET, "--port", "0", "--lifetime", "5", c.option, c.value},
            {dir.File("out"), dir.File("err")});
        // A wait that runs past 20 s gives -1, so the next check tells a hang apart from an exit.
        const int code = market.Wait(20s).value_or(-1);
        EXPECT_NE(code, 0);
        EXPECT_NE(code, -1);
        // Standard output is where the started program writes its base address, so it stays empty
        // on a refusal.
        EXPECT_EQ(test::ReadFileBytes(dir.File("out")), "") << "it started";
        EXPECT_NE(test::ReadFileBytes(dir.File("err")).find(c.option), std::string::npos);
    }
}

}  // namespace
}  // namespace zelvo

// Every seed of the fuzz corpora and every input that once broke a fuzz
// target, run through the same target in the normal build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_checks.h"

#ifndef ZELVO_FUZZ_DIR
#error "ZELVO_FUZZ_DIR must name the fuzz folder"
#endif

namespace zelvo::fuzz {
namespace {

namespace fs = std::filesystem;

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs every file of `folder`/<target name>/ through its target; returns how many.
int ReplayFolder(const std::string& folder) {
    int count = 0;
    for (const Target& target : Targets()) {
        const fs::path dir = fs::path(ZELVO_FUZZ_DIR) / folder / std::string(target.name);
        if (!fs::is_directory(dir)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            ++count;
            try {
                target.run(FileBytes(entry.path()));
            } catch (const CheckFailure& failure) {
                ADD_FAILURE() << target.name << " on " << entry.path() << ": " << failure.what();
            }
        }
    }
    return count;
}

TEST(FuzzReplay, EverySeedPassesItsTarget) {
    EXPECT_GT(ReplayFolder("corpus"), 0);
}

TEST(FuzzReplay, EveryInputThatOnceFailedPasses) {
    ReplayFolder("regressions");
}

TEST(FuzzReplay, EveryTargetHasSeeds) {
    for (const Target& target : Targets()) {
        const fs::path dir = fs::path(ZELVO_FUZZ_DIR) / "corpus" / std::string(target.name);
        EXPECT_TRUE(fs::is_directory(dir) && !fs::is_empty(dir)) << target.name;
    }
}

}  // namespace
}  // namespace zelvo::fuzz

// What each fuzz target does with one input: hands it to a reader of outside
// data and checks what comes out. Shared by the libFuzzer programs (clang) and
// the replay test of the normal build, which runs the seed corpora and every
// input that once failed through the same functions.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zelvo::fuzz {

// A broken expectation; the fuzz programs turn it into a crash.
class CheckFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Target {
    std::string_view name;  // also the folder of its corpus and of its replayed inputs
    void (*run)(std::string_view input);
};

std::span<const Target> Targets();
const Target* FindTarget(std::string_view name);

// The single-entry runs, for the replay test's own cases.
void RunItemPage(std::string_view input);
void RunSellerFigures(std::string_view input);
void RunListings(std::string_view input);
void RunCategoryPages(std::string_view input);
void RunSettings(std::string_view input);
void RunJobSettings(std::string_view input);
void RunText(std::string_view input);

}  // namespace zelvo::fuzz

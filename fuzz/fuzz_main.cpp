// One libFuzzer program: the target named by ZELVO_FUZZ_TARGET. A broken
// expectation prints what broke and aborts, which libFuzzer reports as a crash
// and saves the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_checks.h"

#ifndef ZELVO_FUZZ_TARGET
#error "ZELVO_FUZZ_TARGET must name the target"
#endif

namespace {

const zelvo::fuzz::Target& TheTarget() {
    static const zelvo::fuzz::Target* const target = zelvo::fuzz::FindTarget(ZELVO_FUZZ_TARGET);
    if (target == nullptr) {
        std::fprintf(stderr, "no fuzz target %s\n", ZELVO_FUZZ_TARGET);
        std::abort();
    }
    return *target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        TheTarget().run(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const zelvo::fuzz::CheckFailure& failure) {
        std::fprintf(stderr, "%s: %s\n", ZELVO_FUZZ_TARGET, failure.what());
        std::abort();
    }
    return 0;
}

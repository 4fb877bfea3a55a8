// Speed of the item page extraction: the realistic item page
// (tests/engine/fixtures/item_full.html, about 3,000 lines) walked into a
// ProductRecord and composed into its CSV line. Target: well under 1 ms.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "engine/item_page.h"
#include "engine/product_record.h"
#include "text/page_lines.h"

namespace {

std::string ReadFixture() {
    const std::string path = std::string(ZELVO_FIXTURES) + "/item_full.html";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string& Body() {
    static const std::string body = ReadFixture();
    return body;
}

// Extraction and CSV composition, the page already split into lines.
void BM_ItemPageExtraction(benchmark::State& state) {
    const zelvo::PageLines page(Body());
    const zelvo::StopRequest stop;
    for (auto _ : state) {
        const zelvo::ProductRecord record =
            zelvo::ExtractItemRecord(page, "10987654321", "https://www.zelvo.test/", stop);
        benchmark::DoNotOptimize(zelvo::ComposeProductLine(record));
    }
    state.counters["lines"] = static_cast<double>(page.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Body().size()));
}
BENCHMARK(BM_ItemPageExtraction)->Unit(benchmark::kMicrosecond);

// The same, with splitting the page body into lines.
void BM_ItemPageFromBody(benchmark::State& state) {
    const zelvo::StopRequest stop;
    for (auto _ : state) {
        const zelvo::PageLines page(Body());
        const zelvo::ProductRecord record =
            zelvo::ExtractItemRecord(page, "10987654321", "https://www.zelvo.test/", stop);
        benchmark::DoNotOptimize(zelvo::ComposeProductLine(record));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Body().size()));
}
BENCHMARK(BM_ItemPageFromBody)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

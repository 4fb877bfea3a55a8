// Speed of the text work every page goes through: splitting a page into lines
// and taking the visible CP932 text of each line.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "engine/product_record.h"
#include "text/cp932_text.h"
#include "text/page_lines.h"
#include "text/user_defined_codes.h"

namespace {

std::string MakePage(int lines) {
    std::string page;
    for (int i = 0; i < lines; ++i) {
        page += "    <li class=\"item-main-list\"><a href=\"/item/" + std::to_string(i) +
                "/\">トートバッグ レザー ブラック " + std::to_string(i) + "</a></li>\r\n";
    }
    return page;
}

void BM_PageLines(benchmark::State& state) {
    const std::string page = MakePage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        zelvo::PageLines lines(page);
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_PageLines)->Arg(4000);

// Arg 1: as a UTF-8 job reads, through user-defined codes (one line in ten
// holds an emoji, which takes one).
void BM_CleanLineText(benchmark::State& state) {
    std::string page = MakePage(4000);
    zelvo::UserDefinedCodes codes;
    std::optional<zelvo::UserDefinedCodes::Scope> utf8_job;
    if (state.range(0) == 1) {
        utf8_job.emplace(codes);
        for (size_t at = page.find("レザー"), n = 0; at != std::string::npos;
             at = page.find("レザー", at + 1), ++n) {
            if (n % 10 == 0) page.insert(at, "😊");
        }
    }
    zelvo::PageLines lines(page);
    for (auto _ : state) {
        for (size_t i = 0; i < lines.size(); ++i) {
            benchmark::DoNotOptimize(zelvo::CleanLineText(lines[i]));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_CleanLineText)->Arg(0)->Arg(1);

// A whole page converted at once, both ways (Arg 1: with an emoji in one line
// in ten and a table in use, as a UTF-8 job converts).
std::string MakeConvertedPage(bool with_emoji) {
    std::string page = MakePage(4000);
    if (with_emoji) {
        for (size_t at = page.find("レザー"), n = 0; at != std::string::npos;
             at = page.find("レザー", at + 1), ++n) {
            if (n % 10 == 0) page.insert(at, "😊");
        }
    }
    return page;
}

void BM_Utf8ToCp932(benchmark::State& state) {
    const std::string page = MakeConvertedPage(state.range(0) == 1);
    zelvo::UserDefinedCodes codes;
    std::optional<zelvo::UserDefinedCodes::Scope> utf8_job;
    if (state.range(0) == 1) utf8_job.emplace(codes);
    for (auto _ : state) benchmark::DoNotOptimize(zelvo::Utf8ToCp932(page));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Utf8ToCp932)->Arg(0)->Arg(1);

void BM_Cp932ToUtf8(benchmark::State& state) {
    zelvo::UserDefinedCodes codes;
    std::optional<zelvo::UserDefinedCodes::Scope> utf8_job;
    if (state.range(0) == 1) utf8_job.emplace(codes);
    const std::string page = zelvo::Utf8ToCp932(MakeConvertedPage(state.range(0) == 1));
    for (auto _ : state) benchmark::DoNotOptimize(zelvo::Cp932ToUtf8(page));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Cp932ToUtf8)->Arg(0)->Arg(1);

void BM_ComposeProductLine(benchmark::State& state) {
    zelvo::ProductRecord record;
    for (int c = 1; c <= zelvo::kColumnCount; ++c)
        record.Column(c) = "value \"" + std::to_string(c);
    for (auto _ : state) benchmark::DoNotOptimize(zelvo::ComposeProductLine(record));
}
BENCHMARK(BM_ComposeProductLine);

}  // namespace

BENCHMARK_MAIN();

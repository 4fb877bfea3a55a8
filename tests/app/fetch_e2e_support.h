// What the end-to-end tests of zelvo-fetch and zelvo-catalogue share: the
// sample marketplace as a program, a data folder, running a program, and the
// expected bytes of a small search.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/sample_market_process.h"
#include "support/temp_dir.h"

#if !defined(ZELVO_SAMPLE_MARKET) || !defined(ZELVO_FETCH) || !defined(ZELVO_CATALOGUE) || \
    !defined(ZELVO_SHIPPED_CATEGORY_DB)
#error "the programs' paths and the shipped database must be given"
#endif

namespace zelvo {
namespace e2e {

using namespace std::chrono_literals;
using test::ChildProcess;

inline constexpr auto kJobLimit = 90s;

// The sample marketplace for one test; it must stop cleanly on SIGTERM.
class SampleMarket : public test::SampleMarketProcess {
public:
    explicit SampleMarket(std::vector<std::string> extra = {})
        : SampleMarketProcess(ZELVO_SAMPLE_MARKET, std::move(extra)) {}
    ~SampleMarket() { EXPECT_EQ(Stop(), 0) << "the sample marketplace did not stop on SIGTERM"; }
};

// A data folder for zelvo-fetch: a copy of the shipped category database.
class JobFolder {
public:
    JobFolder() {
        std::filesystem::create_directories(dir_.path() / "data" / "db");
        std::filesystem::copy_file(ZELVO_SHIPPED_CATEGORY_DB,
                                   dir_.path() / "data" / "db" / "zlv_data.db");
        std::filesystem::create_directories(dir_.path() / "pictures");
    }
    std::string Data() const { return dir_.File("data"); }
    std::string Csv() const { return dir_.File("out.csv"); }
    std::string Pictures() const { return dir_.File("pictures"); }
    std::string Log() const { return dir_.File("stderr.txt"); }
    std::string File(const std::string& name) const { return dir_.File(name); }
    // The names in data/db/ other than the category database: page files left behind.
    std::vector<std::string> LeftInDb() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "data" / "db")) {
            const std::string name = entry.path().filename().string();
            if (name != "zlv_data.db" && name != "zlv.ini") names.push_back(name);
        }
        return names;
    }

private:
    test::TempDir dir_;
};

struct ProgramRun {
    int exit_code = -1;
    std::string stderr_text;
};

inline ProgramRun RunProgram(std::vector<std::string> argv, const std::string& log) {
    ChildProcess process(argv, {log + ".out", log});
    const std::optional<int> code = process.Wait(kJobLimit);
    return {code.value_or(-1), test::ReadFileBytes(log)};
}

// zelvo-fetch's command line: the CSV `csv` in `folder`'s data folder, the
// marketplace at `base` trusted through `ca_file`, `interval` ms a page, then `args`
// (the pause is the last but one of the common options, so tests may change it there).
inline std::vector<std::string> FetchArgv(const JobFolder& folder, const std::string& base,
                                          const std::string& ca_file, const std::string& csv,
                                          const std::string& interval,
                                          const std::vector<std::string>& args) {
    std::vector<std::string> argv = {
        ZELVO_FETCH, "--out",     csv,     "--data-dir",         folder.Data(), "--base-address",
        base,        "--ca-file", ca_file, "--request-interval", interval};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// zelvo-fetch against `base` with no pause between pages, plus `args`.
inline ProgramRun Fetch(const JobFolder& folder, const std::string& base,
                        const std::string& ca_file, std::vector<std::string> args) {
    return RunProgram(FetchArgv(folder, base, ca_file, folder.Csv(), "0", args), folder.Log());
}

inline std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The CSV's lines (CP932, line ends removed), failing when one lacks its CR LF.
inline std::vector<std::string> CsvLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the file does not end in a whole line";
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The fields of a line whose fields hold no double quote.
inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    if (line.size() < 2) return fields;
    const std::string inner = line.substr(1, line.size() - 2);
    size_t start = 0;
    while (true) {
        const size_t end = inner.find("\",\"", start);
        fields.push_back(inner.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 3;
    }
    return fields;
}

inline constexpr const char* kHeader =
    "\"商品ID\",\"商品名\",\"ブランド\",\"カテゴリ\",\"シーズン\",\"テーマ\",\"色\",\"サイズ\","
    "\"商品関連タグ\",\"参考価格\",\"価格\",\"価格備考\",\"ブランド品番\",\"商品出品日\","
    "\"購入期限\",\"買付地\",\"発送地\",\"お支払い方法\",\"出品者\",\"出品者ID\",\"登録地域\","
    "\"登録日\",\"出品商品数\",\"フォロワー数\",\"ショップ評価\",\"満足数\",\"どちらでもない数\","
    "\"不満数\",\"アクセス数\",\"欲しい物登録数\",\"レビュー・口コミ数\",\"お問い合わせ数\","
    "\"商品画像1\",\"商品画像2\",\"商品画像3\",\"商品画像4\",\"商品画像5\",\"商品画像6\","
    "\"商品画像7\",\"商品画像8\",\"商品画像9\",\"商品画像10\",\"商品画像11\",\"商品画像12\","
    "\"商品画像13\",\"商品画像14\",\"商品画像15\",\"商品画像16\",\"商品画像17\",\"商品画像18\","
    "\"商品画像19\",\"商品画像20\",\"出品者ページURL\",\"ページURL\"\r\n";

// "harbor" between 5,000 and 20,000 yen, cheapest first: a shirt without a
// brand, then a perfume whose category has no third level. {BASE} stands for
// the marketplace's base address.
inline constexpr const char* kHarborLines =
    "\"31000014\",\"Harbor ストライプ シャツ "
    "ホワイト\",\"\",\"メンズファッション≫トップス≫シャツ\","
    "\"通年\",\"定番\",\"ホワイト\",\"\",\"シャツ、コットン\",\"\",\"\\9,800\",\"送料別\",\"\","
    "\"2025/04/23\",\"2025年06月10日 (残り8日)\",\"アメリカ\",\"アメリカ\",\"クレジットカード\","
    "\"Kirune&Mori's\",\"2300456\",\"フランス\",\"2015/09/21\",\"388\",\"3480\",\"4.87\","
    "\"3120\",\"18\",\"4\",\"845\",\"31\",\"(0)\",\"(2)\","
    "\"{BASE}img/250423/31000014/01.jpg\","
    "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
    "\"\","
    "\"{BASE}buyer/2300456.html\",\"{BASE}item/31000014/\"\r\n"
    "\"31000021\",\"【Noctale】Harbor Mist オードパルファム 50ml\",\"Noctale\","
    "\"ビューティー≫香水・フレグランス\",\"通年\",\"ギフト\",\"\",\"50ml\","
    "\"香水、ギフト、日本未入荷\","
    "\"\",\"\\16,500\",\"送料込み、即発送可能\",\"\",\"2025/05/30\",\"2025年07月17日 (残り45日)\","
    "\"フランス "
    "パリ\",\"東京都\",\"クレジットカード、後払い\",\"みなと買付舎\",\"3400567\",\"日本\","
    "\"2019/01/07\",\"269\",\"860\",\"4.91\",\"640\",\"5\",\"0\",\"2210\",\"96\",\"(14)\",\"(1)\","
    "\"{BASE}img/250530/31000021/01.jpg\",\"{BASE}img/250530/31000021/02.jpg\","
    "\"{BASE}img/250530/31000021/03.jpg\","
    "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
    "\"{BASE}buyer/3400567.html\",\"{BASE}item/31000021/\"\r\n";

// Waits (bounded) while `fetch` runs until `ready` holds; true when it does
// with the program still running, so that a signal then reaches a job under way.
template <typename Ready>
bool WaitWhileRunning(test::ChildProcess& fetch, Ready ready) {
    const auto limit = std::chrono::steady_clock::now() + kJobLimit;
    while (!ready() && !fetch.Ended() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(5ms);
    }
    return ready() && !fetch.Ended();
}

// The lines of the file a running job writes (beside its CSV file).
inline size_t PartLines(const JobFolder& folder) {
    const std::string bytes = test::ReadFileBytes(folder.Csv() + ".part");
    return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

}  // namespace e2e
}  // namespace zelvo

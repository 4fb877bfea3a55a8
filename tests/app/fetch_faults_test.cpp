// zelvo-fetch and zelvo-catalogue under faults, as programs against the sample
// marketplace on 127.0.0.1 (its --fail answers chosen paths with an error
// status): jobs that share a data folder, folders that cannot be written,
// 503 answers, signals and a closed stderr.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/fetch_e2e_support.h"
#include "catalogue/category_database.h"
#include "web/text.h"

namespace zelvo {
namespace {

using namespace e2e;
using test::ChildProcess;

const std::vector<std::string> kHarbor = {"--word",      "harbor", "--price-min", "5000",
                                          "--price-max", "20000",  "--order",     "2"};

std::string HarborCsv(const std::string& base) {
    return Sjis(std::string(kHeader) + Replaced(kHarborLines, "{BASE}", base));
}

std::vector<std::string> FetchArgs(const JobFolder& folder, const SampleMarket& market,
                                   const std::string& csv, std::vector<std::string> args) {
    return FetchArgv(folder, market.base(), market.CaFile(), csv, "0", args);
}

// Two jobs at once in one data folder each write exactly what they write alone.
TEST(FetchFaults, TwoJobsSharingADataFolderKeepTheirOwnPages) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    const std::vector<std::string> seller = {"--seller", "6700890", "--info", "2"};
    const std::string search_csv = folder.File("search.csv");
    const std::string seller_csv = folder.File("seller.csv");
    // Alone first.
    ASSERT_EQ(RunProgram(FetchArgs(folder, market, search_csv, kHarbor), folder.Log()).exit_code,
              0);
    ASSERT_EQ(RunProgram(FetchArgs(folder, market, seller_csv, seller), folder.Log()).exit_code, 0);
    const std::string search_alone = test::ReadFileBytes(search_csv);
    const std::string seller_alone = test::ReadFileBytes(seller_csv);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> search_args = kHarbor;
        std::vector<std::string> seller_args = seller;
        ChildProcess a(FetchArgs(folder, market, search_csv, search_args),
                       {folder.File("a.out"), folder.File("a.err")});
        ChildProcess b(FetchArgs(folder, market, seller_csv, seller_args),
                       {folder.File("b.out"), folder.File("b.err")});
        EXPECT_EQ(a.Wait(kJobLimit), 0) << test::ReadFileBytes(folder.File("a.err"));
        EXPECT_EQ(b.Wait(kJobLimit), 0) << test::ReadFileBytes(folder.File("b.err"));
        EXPECT_EQ(test::ReadFileBytes(search_csv), search_alone);
        EXPECT_EQ(test::ReadFileBytes(seller_csv), seller_alone);
    }
    EXPECT_EQ(search_alone, HarborCsv(market.base()));
    EXPECT_TRUE(folder.LeftInDb().empty());
}

// Error answers: a listing that answers 503 is an unreachable marketplace; a
// product page that answers 503, or with a redirect that has no Location, is
// tried again and then gives its short line and counts as a page without an
// answer.
TEST(FetchFaults, ServerErrorsAreNoAnswer) {
    {
        SCOPED_TRACE("the result page answers 503");
        SampleMarket market({"--fail", "/r/=503"});
        ASSERT_TRUE(market.ok());
        JobFolder folder;
        const ProgramRun run = Fetch(folder, market.base(), market.CaFile(), kHarbor);
        EXPECT_EQ(run.exit_code, 3) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find("しばらく時間を置いてから再度実行してください。"),
                  std::string::npos);
    }
    for (const std::string status : {"503", "302"}) {
        SCOPED_TRACE("one product page answers " + status);
        SampleMarket market({"--fail", "/item/31000014/=" + status});
        ASSERT_TRUE(market.ok());
        JobFolder folder;
        const ProgramRun run = Fetch(folder, market.base(), market.CaFile(), kHarbor);
        EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
        const std::vector<std::string> lines = CsvLines(test::ReadFileBytes(folder.Csv()));
        ASSERT_EQ(lines.size(), 3u);
        std::vector<std::string> expected(54);
        expected[0] = "31000014";
        expected[53] = market.base() + "item/31000014/";
        EXPECT_EQ(Fields(lines[1]), expected);
        EXPECT_EQ(lines[2] + "\r\n", CsvLines(HarborCsv(market.base()))[2] + "\r\n");
        EXPECT_NE(run.stderr_text.find("応答のない商品ページ 1件"), std::string::npos)
            << run.stderr_text;
        EXPECT_TRUE(folder.LeftInDb().empty());
    }
}

// The summary line, and a closed stderr that must not end the job.
TEST(FetchFaults, AClosedStderrDoesNotEndTheJob) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    std::string command;
    for (const std::string& arg : FetchArgs(folder, market, folder.Csv(), kHarbor)) {
        command += "'" + arg + "' ";
    }
    // `true` exits at once, so every write to stderr meets a closed pipe.
    const std::string script = "set -o pipefail; " + command +
                               "2>&1 | true; echo ${PIPESTATUS[0]} > '" + folder.File("code") + "'";
    const ProgramRun run = RunProgram({"/bin/bash", "-c", script}, folder.Log());
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    EXPECT_EQ(test::ReadFileBytes(folder.File("code")), "0\n");
    EXPECT_EQ(test::ReadFileBytes(folder.Csv()), HarborCsv(market.base()));

    const ProgramRun told = Fetch(folder, market.base(), market.CaFile(), kHarbor);
    EXPECT_NE(
        told.stderr_text.find("2行書き込み、応答のない商品ページ 0件、画像 保存 0件・失敗 0件、"
                              "所要時間 0:"),
        std::string::npos)
        << told.stderr_text;
    EXPECT_NE(told.stderr_text.find("、保存先 " + folder.Csv()), std::string::npos);
}

// SIGHUP (the terminal went away) stops the job like Ctrl-C: exit 130, the
// lines so far kept, no page file left in db/.
TEST(FetchFaults, HangUpStopsTheJobAndLeavesNothingInDb) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    std::vector<std::string> argv = FetchArgs(folder, market, folder.Csv(), {"--order", "0"});
    argv[argv.size() - 3] = "100";  // --request-interval 100: a long job
    ChildProcess fetch(argv, {folder.Log() + ".out", folder.Log()});
    ASSERT_TRUE(fetch.started());
    ASSERT_TRUE(WaitWhileRunning(fetch, [&] { return PartLines(folder) >= 3; }))
        << test::ReadFileBytes(folder.Log());
    EXPECT_EQ(folder.LeftInDb().size(), 1u);  // the job's own page file, while it runs
    fetch.Signal(SIGHUP);
    EXPECT_EQ(fetch.Wait(30s), 130) << test::ReadFileBytes(folder.Log());
    EXPECT_GE(CsvLines(test::ReadFileBytes(folder.Csv())).size(), 3u);
    EXPECT_TRUE(folder.LeftInDb().empty());
}

// A data folder whose db/ cannot be written ends the job as a write failure
// naming the folder, not as an unreachable marketplace. Needs root for a
// read-only mount of its own.
TEST(FetchFaults, AReadOnlyDataFolderIsAWriteFailure) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a read-only mount (unshare -m)";
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    const std::string db = folder.Data() + "/db";
    std::string command =
        "mount --bind '" + db + "' '" + db + "' && mount -o remount,bind,ro '" + db + "' && exec";
    for (const std::string& arg : FetchArgs(folder, market, folder.Csv(), kHarbor)) {
        command += " '" + arg + "'";
    }
    const ProgramRun run =
        RunProgram({"/usr/bin/unshare", "-m", "/bin/sh", "-c", command}, folder.Log());
    if (run.stderr_text.find("unshare:") != std::string::npos ||
        run.stderr_text.find("mount:") != std::string::npos) {
        GTEST_SKIP() << "no mount namespace here: " << run.stderr_text;
    }
    EXPECT_EQ(run.exit_code, 4) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find(db + "/"), std::string::npos) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("Read-only file system"), std::string::npos);
    EXPECT_TRUE(folder.LeftInDb().empty());
}

// One third-level page that answers 503 fails the whole harvest; the
// database stays exactly as it was.
TEST(FetchFaults, AHarvestWithAnErrorPageChangesNothing) {
    SampleMarket market({"--fail", "/r/-C100105/=503"});
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    const std::string db_file = folder.Data() + "/db/zlv_data.db";
    const ProgramRun run = RunProgram({ZELVO_CATALOGUE, "harvest", "--base-address", market.base(),
                                       "--ca-file", market.CaFile(), "--data-dir", folder.Data()},
                                      folder.Log());
    EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("r/-C100105/"), std::string::npos) << run.stderr_text;
    EXPECT_EQ(test::ReadFileBytes(db_file), test::ReadFileBytes(ZELVO_SHIPPED_CATEGORY_DB));
    EXPECT_TRUE(folder.LeftInDb().empty());
    EXPECT_FALSE(std::filesystem::exists(folder.Data() + "/tmp.dat"));
}

}  // namespace
}  // namespace zelvo

// zelvo-fetch and zelvo-catalogue under faults, as programs against the sample
// marketplace on 127.0.0.1 (its --fail answers chosen paths with an error
// status): jobs that share a data folder, folders that cannot be written,
// 503 answers, signals and a closed stderr, item IDs too long for a file
// name, and picture files and folders that fail during a job.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/fetch_e2e_support.h"
#include "catalogue/category_database.h"
#include "support/raw_http_server.h"
#include "text/cp932_text.h"
#include "web/page_fetcher.h"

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

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A listing ID of 300 bytes, far beyond what a file name may hold: its
// pictures are saved under a shortened name that starts with the ID, and
// the job writes all its lines. The sample marketplace sits behind a relay
// that gives product 31000021 that ID, in its pages and in the addresses
// asked for.
TEST(FetchFaults, ALongItemIdSavesItsPicturesUnderAShortenedName) {
    const std::string long_id =
        "31000021-long-listing-id-long-listing-id-long-listing-id-long-listing-id-long-listing-"
        "id-long-listing-id-long-listing-id-long-listing-id-long-listing-id-long-listing-id-long-"
        "listing-id-long-listing-id-long-listing-id-long-listing-id-long-listing-id-long-listing-"
        "id-long-listing-id-long-listing-id-end";
    ASSERT_EQ(long_id.size(), 300u);
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    test::TempDir relayed;
    test::RawHttpServer relay([&](const test::RecordedRequest& request) {
        FetcherOptions options;
        options.ca_file = market.CaFile();
        options.retries = 0;
        PageFetcher fetcher(options);  // one each: requests may come on several connections
        const std::string file = relayed.File("page-" + std::to_string(request.index));
        const FetchResult fetched = fetcher.FetchPageToFile(
            market.base() + Replaced(request.target, long_id, "31000021").substr(1), file);
        if (!fetched.complete) return test::Reply::Status(502, "Bad Gateway", fetched.error);
        return test::Reply::Status(static_cast<int>(fetched.status), "Relayed",
                                   Replaced(test::ReadFileBytes(file), "31000021", long_id));
    });
    JobFolder folder;
    std::vector<std::string> args = kHarbor;
    args.insert(args.end(), {"--images", folder.Pictures()});
    const ProgramRun run = Fetch(folder, relay.Url("/"), market.CaFile(), args);
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    const std::string lines = Replaced(
        Replaced(Replaced(kHarborLines, "31000021", long_id), "{BASE}img/", market.base() + "img/"),
        "{BASE}", relay.Url("/"));
    EXPECT_EQ(test::ReadFileBytes(folder.Csv()), Sjis(std::string(kHeader) + lines));
    // The first 91 bytes of the ID, "~" and the start of the SHA-256 of the whole ID.
    const std::string stem = long_id.substr(0, 91) + "~f82a123d079aa71b1e35aac6af043c07";
    EXPECT_EQ(NamesIn(folder.Pictures()),
              (std::vector<std::string>{"31000014_01.jpg", stem + "_01.jpg", stem + "_02.jpg",
                                        stem + "_03.jpg"}));
    EXPECT_EQ(test::ReadFileBytes(folder.Pictures() + "/" + stem + "_02.jpg").substr(0, 3),
              "\xFF\xD8\xFF");
    EXPECT_NE(run.stderr_text.find("画像 保存 4件・失敗 0件"), std::string::npos)
        << run.stderr_text;
    relay.Stop();
}

// A folder where one picture's file should go fails that picture alone: the
// job saves the others, writes every line and ends as it would have.
TEST(FetchFaults, AFolderInThePlaceOfAPictureIsOneFailedPicture) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    const std::string in_the_way = folder.Pictures() + "/31000021_02.jpg";
    std::filesystem::create_directory(in_the_way);
    std::vector<std::string> args = kHarbor;
    args.insert(args.end(), {"--images", folder.Pictures()});
    const ProgramRun run = Fetch(folder, market.base(), market.CaFile(), args);
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    EXPECT_EQ(test::ReadFileBytes(folder.Csv()), HarborCsv(market.base()));
    EXPECT_NE(run.stderr_text.find("画像 保存 3件・失敗 1件"), std::string::npos)
        << run.stderr_text;
    EXPECT_EQ(NamesIn(folder.Pictures()),
              (std::vector<std::string>{"31000014_01.jpg", "31000021_01.jpg", "31000021_02.jpg",
                                        "31000021_03.jpg"}));
    EXPECT_TRUE(std::filesystem::is_directory(in_the_way));
    EXPECT_TRUE(std::filesystem::is_empty(in_the_way));
}

// A picture folder that goes away during a job fails every picture after it:
// the job ends as a write failure (exit 4) that names the folder and the
// system's reason, keeping its lines for a resume.
TEST(FetchFaults, APictureFolderRemovedDuringTheJobEndsItNamingThePath) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    std::vector<std::string> argv =
        FetchArgs(folder, market, folder.Csv(), {"--order", "0", "--images", folder.Pictures()});
    argv[argv.size() - 5] = "100";  // --request-interval 100: a long job
    ChildProcess fetch(argv, {folder.Log() + ".out", folder.Log()});
    ASSERT_TRUE(fetch.started());
    ASSERT_TRUE(WaitWhileRunning(fetch, [&] { return PartLines(folder) >= 3; }))
        << test::ReadFileBytes(folder.Log());
    // Pictures may be under way while it goes: until it is gone.
    for (int tries = 0; tries < 100 && std::filesystem::exists(folder.Pictures()); ++tries) {
        std::error_code ignored;
        std::filesystem::remove_all(folder.Pictures(), ignored);
    }
    ASSERT_FALSE(std::filesystem::exists(folder.Pictures()));
    const std::optional<int> code = fetch.Wait(60s);
    const std::string told = test::ReadFileBytes(folder.Log());
    EXPECT_EQ(code, 4) << told;
    EXPECT_NE(told.find(folder.Pictures() + "/"), std::string::npos) << told;
    EXPECT_NE(told.find("No such file or directory"), std::string::npos) << told;
    EXPECT_GE(CsvLines(test::ReadFileBytes(folder.Csv() + ".part")).size(), 3u);
    EXPECT_TRUE(folder.LeftInDb().empty());
}

// A picture folder that turns read-only during a job ends it the same way.
// Needs root for a read-only mount of its own, made once the job is under way.
TEST(FetchFaults, APictureFolderThatTurnsReadOnlyEndsTheJobNamingThePath) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a read-only mount (unshare -m)";
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    const std::string pictures = folder.Pictures();
    std::vector<std::string> argv =
        FetchArgs(folder, market, folder.Csv(), {"--order", "0", "--images", pictures});
    argv[argv.size() - 5] = "100";  // --request-interval 100: a long job
    std::string command = "mount --bind '" + pictures + "' '" + pictures + "' || exit 90; ";
    for (const std::string& arg : argv) command += "'" + arg + "' ";
    // Read-only once three lines (the header and two products) are written.
    command += "& job=$!; tries=0; while [ \"$(cat '" + folder.Csv() +
               ".part' 2>/dev/null | wc -l)\" -lt 3 ] && [ $tries -lt 1200 ]; do sleep 0.05; "
               "tries=$((tries + 1)); done; mount -o remount,bind,ro '" +
               pictures + "' || exit 91; wait $job";
    const ProgramRun run =
        RunProgram({"/usr/bin/unshare", "-m", "/bin/sh", "-c", command}, folder.Log());
    if (run.exit_code == 90 || run.exit_code == 91 ||
        run.stderr_text.find("unshare:") != std::string::npos) {
        GTEST_SKIP() << "no mount namespace here: " << run.stderr_text;
    }
    EXPECT_EQ(run.exit_code, 4) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find(pictures + "/"), std::string::npos) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("Read-only file system"), std::string::npos) << run.stderr_text;
    EXPECT_GE(CsvLines(test::ReadFileBytes(folder.Csv() + ".part")).size(), 3u);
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

// Long jobs that survive: zelvo-fetch killed or stopped in the middle of a
// job with pictures and then resumed ends with the bytes of a run that went
// through; reruns that find nothing or reach nothing keep the earlier file.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/fetch_e2e_support.h"
#include "engine/job_settings.h"
#include "support/raw_http_server.h"

namespace zelvo {
namespace {

using namespace e2e;
using test::ChildProcess;

const std::vector<std::string> kSellerJob = {"--seller", "6700890", "--info", "2"};

std::vector<std::string> FetchArgs(const JobFolder& folder, const SampleMarket& market,
                                   const std::string& interval, std::vector<std::string> args) {
    return FetchArgv(folder, market.base(), market.CaFile(), folder.Csv(), interval, args);
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = test::ReadFileBytes(entry.path().string());
    }
    return files;
}

// What is beside the CSV file other than itself.
std::vector<std::string> Beside(const JobFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(folder.Csv()).parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("out.csv", 0) == 0 && name != "out.csv") names.push_back(name);
    }
    return names;
}

// zelvo-fetch --resume on the folder's CSV file.
ProgramRun Resume(const JobFolder& folder, const SampleMarket& market) {
    return RunProgram(
        {ZELVO_FETCH, "--out", folder.Csv(), "--data-dir", folder.Data(), "--base-address",
         market.base(), "--ca-file", market.CaFile(), "--request-interval", "0", "--resume"},
        folder.Log());
}

size_t LinesIn(const std::string& path) {
    const std::string bytes = test::ReadFileBytes(path);
    return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// A job with pictures, cut short at several points (killed, or stopped with
// Ctrl-C), then finished with --resume, gives the CSV and the pictures of a
// job that ran through; nothing of the job is left beside the file after it.
TEST(FetchResume, ACutJobResumedEqualsOneThatRanThrough) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder whole;
    std::vector<std::string> args = kSellerJob;
    args.insert(args.end(), {"--images", whole.Pictures()});
    ASSERT_EQ(RunProgram(FetchArgs(whole, market, "0", args), whole.Log()).exit_code, 0)
        << test::ReadFileBytes(whole.Log());
    const std::string expected_csv = test::ReadFileBytes(whole.Csv());
    const std::map<std::string, std::string> expected_pictures = Files(whole.Pictures());
    ASSERT_GT(expected_pictures.size(), 10u);

    struct Case {
        const char* name;
        int signal;
        size_t lines;  // cut once the job's file holds this many lines
    } cases[] = {
        {"killed before any product", SIGKILL, 1},
        {"killed after two products", SIGKILL, 3},
        {"killed after six products", SIGKILL, 7},
        {"stopped after three products", SIGINT, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFolder folder;
        std::vector<std::string> job = kSellerJob;
        job.insert(job.end(), {"--images", folder.Pictures()});
        ChildProcess fetch(FetchArgs(folder, market, "150", job),
                           {folder.Log() + ".out", folder.Log()});
        ASSERT_TRUE(fetch.started());
        ASSERT_TRUE(WaitWhileRunning(fetch, [&] { return PartLines(folder) >= c.lines; }))
            << test::ReadFileBytes(folder.Log());
        fetch.Signal(c.signal);
        fetch.Wait(30s);
        ASSERT_TRUE(std::filesystem::exists(folder.Csv() + ".job"));

        const ProgramRun resumed = Resume(folder, market);
        EXPECT_EQ(resumed.exit_code, 0) << resumed.stderr_text;
        EXPECT_EQ(test::ReadFileBytes(folder.Csv()), expected_csv);
        EXPECT_EQ(Files(folder.Pictures()), expected_pictures);
        EXPECT_EQ(Beside(folder), std::vector<std::string>{});
        EXPECT_TRUE(folder.LeftInDb().empty());
    }
}

// The window stored its jobs without the code of their top-level category;
// zelvo-fetch finishing such a job looks the code up and goes on searching
// that category, ending with the bytes of a job that ran through.
TEST(FetchResume, AJobStoredWithoutItsTopLevelCodeGoesOnInItsCategory) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    const std::vector<std::string> search = {"--top-category", "2"};
    JobFolder whole;
    ASSERT_EQ(RunProgram(FetchArgs(whole, market, "0", search), whole.Log()).exit_code, 0)
        << test::ReadFileBytes(whole.Log());
    const std::string expected_csv = test::ReadFileBytes(whole.Csv());

    JobFolder folder;
    ChildProcess fetch(FetchArgs(folder, market, "150", search),
                       {folder.Log() + ".out", folder.Log()});
    ASSERT_TRUE(fetch.started());
    ASSERT_TRUE(WaitWhileRunning(fetch, [&] { return PartLines(folder) >= 2; }))
        << test::ReadFileBytes(folder.Log());
    fetch.Signal(SIGKILL);
    fetch.Wait(30s);
    std::optional<StoredJob> stored = LoadJobSettings(folder.Csv());
    ASSERT_TRUE(stored.has_value());
    ASSERT_FALSE(stored->job.TopCategoryCode.empty());
    stored->job.TopCategoryCode.clear();
    std::string error;
    ASSERT_TRUE(SaveJobSettings(stored->job, stored->lines_in_target, error)) << error;

    const ProgramRun resumed = Resume(folder, market);
    EXPECT_EQ(resumed.exit_code, 0) << resumed.stderr_text;
    EXPECT_EQ(test::ReadFileBytes(folder.Csv()), expected_csv);
}

// --resume needs an unfinished job, and options that say otherwise than its
// settings are refused by name.
TEST(FetchResume, RefusesWhatItCannotFinish) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    const std::vector<std::string> resume = {
        ZELVO_FETCH,      "--out",       folder.Csv(), "--data-dir",    folder.Data(),
        "--base-address", market.base(), "--ca-file",  market.CaFile(), "--resume"};
    const ProgramRun none = RunProgram(resume, folder.Log());
    EXPECT_EQ(none.exit_code, 2);
    EXPECT_NE(none.stderr_text.find("未完了の取得がありません"), std::string::npos)
        << none.stderr_text;

    // An unfinished job: stopped at once.
    ChildProcess fetch(FetchArgs(folder, market, "300", kSellerJob),
                       {folder.Log() + ".out", folder.Log()});
    WaitWhileRunning(fetch, [&] { return PartLines(folder) >= 2; });
    fetch.Signal(SIGINT);
    EXPECT_EQ(fetch.Wait(30s), 130);

    std::vector<std::string> contradicting = resume;
    contradicting.insert(contradicting.end(), {"--seller", "6700890", "--info", "1"});
    const ProgramRun refused = RunProgram(contradicting, folder.Log());
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.stderr_text.find("--info"), std::string::npos) << refused.stderr_text;

    std::vector<std::string> agreeing = resume;
    agreeing.insert(agreeing.end(),
                    {"--seller", "6700890", "--info", "2", "--request-interval", "0"});
    EXPECT_EQ(RunProgram(agreeing, folder.Log()).exit_code, 0) << test::ReadFileBytes(folder.Log());
    EXPECT_TRUE(Beside(folder).empty());
}

// Every file under a folder, by its path below it, with its bytes; the logs
// of the programs left out.
std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        if (name.rfind("stderr.txt", 0) == 0) continue;
        files[name] = entry.is_regular_file() ? test::ReadFileBytes(entry.path().string()) : "/";
    }
    return files;
}

// Settings that cannot finish the job on the file given: not whole (cut
// short anywhere, the cut of the earlier version's format included), for
// another file, or with a picture folder that the launch refuses. Each
// resume is refused with exit 2 and a message naming the settings file, and
// touches no file at all; a file named like a cut path stays as it was.
TEST(FetchResume, RefusesSettingsThatCannotFinishTheJob) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    std::vector<std::string> job = kSellerJob;
    job.insert(job.end(), {"--images", folder.Pictures()});
    ChildProcess fetch(FetchArgs(folder, market, "150", job),
                       {folder.Log() + ".out", folder.Log()});
    ASSERT_TRUE(WaitWhileRunning(fetch, [&] { return PartLines(folder) >= 3; }))
        << test::ReadFileBytes(folder.Log());
    fetch.Signal(SIGKILL);
    fetch.Wait(30s);
    // The lock file the killed job left; any later job on the file removes it.
    std::filesystem::remove(folder.Csv() + ".lock");
    const std::string settings = folder.Csv() + ".job";
    const std::string saved = test::ReadFileBytes(settings);
    ASSERT_NE(saved.find("CsvPath=" + folder.Csv() + "\r\n"), std::string::npos) << saved;
    // What the earlier version took for the file to write: the cut path.
    const size_t in_path = saved.find("CsvPath=") + 8 + folder.Csv().size() - 5;
    test::WriteFileBytes(folder.File("ou"), "an unrelated file");

    const std::string root = std::filesystem::path(folder.Csv()).parent_path().string();
    const std::string pictures_away = folder.File("pictures-away");
    struct Case {
        const char* name;
        std::string csv;       // the file given to --resume
        std::string settings;  // the bytes of its settings file
        bool move_pictures;    // the picture folder is not there
        std::string message;
    } cases[] = {
        {"cut inside the path", folder.Csv(), saved.substr(0, in_path), false, "途中で切れて"},
        {"cut before the check line", folder.Csv(), saved.substr(0, saved.rfind("Check=")), false,
         "途中で切れて"},
        {"last byte missing", folder.Csv(), saved.substr(0, saved.size() - 1), false,
         "途中で切れて"},
        {"empty", folder.Csv(), "", false, "途中で切れて"},
        {"another file's", folder.File("other.csv"), saved, false, folder.Csv()},
        {"no picture folder", folder.Csv(), saved, true, "商品画像保存フォルダ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFileBytes(c.csv + ".job", c.settings);
        if (c.move_pictures) std::filesystem::rename(folder.Pictures(), pictures_away);
        const std::map<std::string, std::string> before = Tree(root);
        const ProgramRun resumed = RunProgram(
            {ZELVO_FETCH, "--out", c.csv, "--data-dir", folder.Data(), "--base-address",
             market.base(), "--ca-file", market.CaFile(), "--request-interval", "0", "--resume"},
            folder.Log());
        EXPECT_EQ(resumed.exit_code, 2) << resumed.stderr_text;
        EXPECT_NE(resumed.stderr_text.find(c.csv + ".job"), std::string::npos)
            << resumed.stderr_text;
        EXPECT_NE(resumed.stderr_text.find(c.message), std::string::npos) << resumed.stderr_text;
        EXPECT_NE(resumed.stderr_text.find("削除して"), std::string::npos) << resumed.stderr_text;
        EXPECT_EQ(Tree(root), before);
        if (c.move_pictures) std::filesystem::rename(pictures_away, folder.Pictures());
    }
    EXPECT_EQ(test::ReadFileBytes(folder.File("ou")), "an unrelated file");

    // The job's own settings, whole, still finish it.
    test::WriteFileBytes(settings, saved);
    std::filesystem::remove(folder.File("other.csv.job"));
    const ProgramRun resumed = Resume(folder, market);
    EXPECT_EQ(resumed.exit_code, 0) << resumed.stderr_text;
    EXPECT_TRUE(Beside(folder).empty());
}

// One job on a file at a time: of two resumes of one job started together,
// one finishes it and the other is refused at once (exit 2), without the
// hint to resume a job that the first finishes; a new job on the file of a
// job under way is refused the same way and leaves that job alone.
TEST(FetchResume, TwoJobsOnOneFileAreNeverRunAtOnce) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder whole;
    ASSERT_EQ(RunProgram(FetchArgs(whole, market, "0", kSellerJob), whole.Log()).exit_code, 0);
    const std::string expected = test::ReadFileBytes(whole.Csv());

    JobFolder folder;
    {
        ChildProcess fetch(FetchArgs(folder, market, "150", kSellerJob),
                           {folder.Log() + ".out", folder.Log()});
        ASSERT_TRUE(WaitWhileRunning(fetch, [&] { return PartLines(folder) >= 2; }));
        fetch.Signal(SIGKILL);
        fetch.Wait(30s);
    }
    const auto resume = [&](const std::string& log) {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{ZELVO_FETCH, "--out", folder.Csv(), "--data-dir",
                                     folder.Data(), "--base-address", market.base(), "--ca-file",
                                     market.CaFile(), "--request-interval", "100", "--resume"},
            test::ChildOutput{log + ".out", log});
    };
    const std::string logs[] = {folder.File("stderr.txt.1"), folder.File("stderr.txt.2")};
    auto first = resume(logs[0]);
    auto second = resume(logs[1]);
    const std::optional<int> codes[] = {first->Wait(kJobLimit), second->Wait(kJobLimit)};
    const size_t refused = codes[0] == 2 ? 0 : 1;
    EXPECT_EQ(codes[refused], 2) << test::ReadFileBytes(logs[0]) << test::ReadFileBytes(logs[1]);
    EXPECT_EQ(codes[1 - refused], 0) << test::ReadFileBytes(logs[1 - refused]);
    const std::string said = test::ReadFileBytes(logs[refused]);
    EXPECT_NE(said.find("別の取得"), std::string::npos) << said;
    EXPECT_NE(said.find(folder.Csv()), std::string::npos) << said;
    EXPECT_EQ(said.find("--resume --out"), std::string::npos) << said;
    EXPECT_EQ(test::ReadFileBytes(folder.Csv()), expected);
    EXPECT_TRUE(Beside(folder).empty());

    // A new job on the file of one under way.
    JobFolder busy;
    ChildProcess running(FetchArgs(busy, market, "150", kSellerJob),
                         {busy.Log() + ".out", busy.Log()});
    ASSERT_TRUE(WaitWhileRunning(running, [&] { return PartLines(busy) >= 2; }));
    const ProgramRun again =
        RunProgram(FetchArgs(busy, market, "0", kSellerJob), busy.File("stderr.txt.again"));
    EXPECT_EQ(again.exit_code, 2) << again.stderr_text;
    EXPECT_NE(again.stderr_text.find("別の取得"), std::string::npos) << again.stderr_text;
    EXPECT_EQ(running.Wait(kJobLimit), 0) << test::ReadFileBytes(busy.Log());
    EXPECT_EQ(test::ReadFileBytes(busy.Csv()), expected);
    EXPECT_TRUE(Beside(busy).empty());
}

// A rerun that finds nothing, or reaches nothing, keeps the earlier file byte for byte.
TEST(FetchResume, ARerunThatGetsNothingKeepsTheEarlierFile) {
    SampleMarket market;
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    ASSERT_EQ(
        RunProgram(FetchArgs(folder, market, "0", {"--word", "harbor"}), folder.Log()).exit_code,
        0);
    const std::string earlier = test::ReadFileBytes(folder.Csv());
    ASSERT_GT(LinesIn(folder.Csv()), 1u);

    const ProgramRun nothing =
        RunProgram(FetchArgs(folder, market, "0", {"--word", "存在しない商品"}), folder.Log());
    EXPECT_EQ(nothing.exit_code, 1) << nothing.stderr_text;
    EXPECT_EQ(test::ReadFileBytes(folder.Csv()), earlier);

    test::RefusingPort port;
    const ProgramRun dead =
        RunProgram({ZELVO_FETCH, "--out", folder.Csv(), "--data-dir", folder.Data(),
                    "--base-address", "https://127.0.0.1:" + std::to_string(port.port()) + "/",
                    "--request-interval", "0", "--word", "harbor"},
                   folder.Log());
    EXPECT_EQ(dead.exit_code, 3) << dead.stderr_text;
    EXPECT_EQ(test::ReadFileBytes(folder.Csv()), earlier);
    EXPECT_TRUE(Beside(folder).empty());
}

}  // namespace
}  // namespace zelvo

namespace zelvo {
namespace {

// zelvo-fetch with its stderr in the folder's log, waiting for it bounded.
ProgramRun FetchSeller(const JobFolder& folder, const SampleMarket& market,
                       std::vector<std::string> extra) {
    std::vector<std::string> args = kSellerJob;
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(FetchArgs(folder, market, "0", args), folder.Log());
}

// The seller job's CSV from a marketplace without an outage, with "{BASE}"
// for its base address.
std::string CalmSellerCsv() {
    SampleMarket calm;
    if (!calm.ok()) return {};
    JobFolder whole;
    if (FetchSeller(whole, calm, {}).exit_code != 0) return {};
    return Replaced(test::ReadFileBytes(whole.Csv()), calm.base(), "{BASE}");
}

// The marketplace goes away in the middle of a job and comes back: the job
// waits (saying so in its status line) and ends with the bytes of a job
// that met no outage.
TEST(FetchOutage, AShortOutageIsWaitedThrough) {
    const std::string expected = CalmSellerCsv();
    ASSERT_FALSE(expected.empty());

    // Longer than the fetcher's own tries (a second apart), so the job waits.
    SampleMarket market({"--outage", "5:8"});
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    const ProgramRun run = FetchSeller(folder, market, {});
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("接続待ち 0:0"), std::string::npos) << run.stderr_text;
    EXPECT_EQ(Replaced(test::ReadFileBytes(folder.Csv()), market.base(), "{BASE}"), expected);
    EXPECT_NE(run.stderr_text.find("応答のない商品ページ 0件"), std::string::npos);
}

// An outage longer than --outage-wait ends the job as unreachable, keeping
// its lines for a resume, which finishes it once the marketplace is back; a
// stop during the wait ends the job at once.
TEST(FetchOutage, ALongOutageEndsTheJobResumably) {
    const std::string expected = CalmSellerCsv();
    ASSERT_FALSE(expected.empty());

    SampleMarket market({"--outage", "5:8"});
    ASSERT_TRUE(market.ok());
    JobFolder folder;
    const auto began = std::chrono::steady_clock::now();
    const ProgramRun cut = FetchSeller(folder, market, {"--outage-wait", "1"});
    EXPECT_EQ(cut.exit_code, 3) << cut.stderr_text;
    EXPECT_NE(cut.stderr_text.find("--resume --out"), std::string::npos) << cut.stderr_text;
    EXPECT_TRUE(std::filesystem::exists(folder.Csv() + ".part"));
    EXPECT_FALSE(std::filesystem::exists(folder.Csv()));

    // A resume that reaches nothing ends as unreachable again and keeps
    // everything for the next one (it must not pass the lines so far off
    // as the finished file).
    const std::string part_bytes = test::ReadFileBytes(folder.Csv() + ".part");
    const std::string job_bytes = test::ReadFileBytes(folder.Csv() + ".job");
    {
        test::RefusingPort port;
        const ProgramRun dead = RunProgram(
            {ZELVO_FETCH, "--out", folder.Csv(), "--data-dir", folder.Data(), "--base-address",
             "https://127.0.0.1:" + std::to_string(port.port()) + "/", "--request-interval", "0",
             "--resume"},
            folder.Log());
        EXPECT_EQ(dead.exit_code, 3) << dead.stderr_text;
        EXPECT_NE(dead.stderr_text.find("--resume --out"), std::string::npos) << dead.stderr_text;
        EXPECT_FALSE(std::filesystem::exists(folder.Csv()));
        EXPECT_EQ(test::ReadFileBytes(folder.Csv() + ".part"), part_bytes);
        EXPECT_EQ(test::ReadFileBytes(folder.Csv() + ".job"), job_bytes);
    }

    // Back after the outage's 8 s.
    std::this_thread::sleep_until(began + 9s);
    const ProgramRun resumed = Resume(folder, market);
    EXPECT_EQ(resumed.exit_code, 0) << resumed.stderr_text;
    EXPECT_EQ(Replaced(test::ReadFileBytes(folder.Csv()), market.base(), "{BASE}"), expected);

    SampleMarket down({"--outage", "5:60"});
    ASSERT_TRUE(down.ok());
    JobFolder stopped;
    ChildProcess fetch(FetchArgs(stopped, down, "0", kSellerJob),
                       {stopped.Log() + ".out", stopped.Log()});
    ASSERT_TRUE(WaitWhileRunning(fetch, [&] {
        return test::ReadFileBytes(stopped.Log()).find("接続待ち") != std::string::npos;
    })) << test::ReadFileBytes(stopped.Log());
    fetch.Signal(SIGINT);
    EXPECT_EQ(fetch.Wait(10s), 130) << test::ReadFileBytes(stopped.Log());
}

}  // namespace
}  // namespace zelvo

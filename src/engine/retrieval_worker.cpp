#include "engine/retrieval_worker.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "engine/texts.h"
#include "web/text.h"

namespace zelvo {
namespace {

// Only the first five ticked categories are searched.
constexpr size_t kMaxSearches = 5;

}  // namespace

RetrievalWorker::RetrievalWorker(RetrievalJob job, JobProgress& progress, JobHost& host,
                                 PageSource& pages, JobCrawls& crawls, Pause pause)
    : job_(std::move(job)),
      progress_(progress),
      host_(host),
      pages_(pages),
      crawls_(crawls),
      pause_(pause ? std::move(pause)
                   : Pause([this](std::chrono::milliseconds duration) { stop_.Pause(duration); })) {
}

RetrievalWorker::~RetrievalWorker() {
    RequestStop();
    Join();
}

void RetrievalWorker::Start() {
    thread_ = std::thread([this] { Execute(); });
}

void RetrievalWorker::Join() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

void RetrievalWorker::Execute() {
    const auto started = std::chrono::steady_clock::now();
    progress_.JobRunning = true;
    progress_.JobResult = kJobResultNothingFound;
    progress_.WriteError.clear();
    progress_.FailureText.clear();
    progress_.LinesWritten = progress_.ItemPagesUnanswered = 0;
    progress_.PicturesSaved = progress_.PicturesFailed = 0;
    {
        std::optional<PageFile> page_file;  // removed as this block ends, whatever happens
        CsvFile csv;
        JobContext context(job_, progress_, host_, pages_, csv, stop_, pause_);
        // Nothing unexpected leaves the thread: it ends the job with its text.
        try {
            if (OpenPageFile(context, page_file)) RunJob(context);
        } catch (const std::exception& error) {
            Fail(context, error.what());
        } catch (...) {
            Fail(context, "unknown error");
        }
        if (progress_.JobResult == kJobResultNothingFound && context.ListingPagesRequested() > 0 &&
            context.ListingPagesAnswered() == 0) {
            progress_.JobResult = kJobResultUnreachable;
        }
        if (!page_file && !job_.PageFilePath.empty()) {
            std::error_code ignored;  // a file a test named; the next run overwrites it
            std::filesystem::remove(job_.PageFilePath, ignored);
        }
    }
    progress_.ElapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - started)
                              .count();
    progress_.JobRunning = false;
    stop_.Request();
    host_.NotifyJobEnd(progress_);
    finished_.store(true);
}

bool RetrievalWorker::OpenPageFile(JobContext& context, std::optional<PageFile>& page_file) {
    if (!job_.PageFilePath.empty() || job_.PageFolder.empty()) return true;
    std::string error;
    page_file = PageFile::Create(job_.PageFolder, error);
    if (!page_file) {
        context.FailWrite(error);
        return false;
    }
    job_.PageFilePath = page_file->path();
    return true;
}

void RetrievalWorker::Fail(JobContext& context, const char* what) {
    if (progress_.JobResult != kJobResultWriteFailed) {
        progress_.JobResult = kJobResultFailed;
        progress_.FailureText = what;
    }
    context.RequestStop();
}

void RetrievalWorker::RunJob(JobContext& context) {
    CsvFile& csv = context.csv;
    if (!csv.Open(job_.CsvPath) || !WriteHeaderLine(csv)) {
        // Nothing is crawled when the file cannot take even its header.
        context.FailWrite(csv.Error());
        csv.Close();
        return;
    }
    if (job_.CheckSeller) {
        const Texts& t = SjisTexts();
        if (job_.Info == 0 || job_.Info == 2) {
            progress_.StatusCaption = t.currentItems;
            crawls_.CrawlSellerItems(context);
        }
        // With both, the sales crawl starts even after a stop; it stops at its first check.
        if (job_.Info == 1 || job_.Info == 2) {
            progress_.StatusCaption = t.salesRecord;
            crawls_.CrawlSellerSales(context);
        }
    } else {
        RunSearches(context);
    }
    const bool failed_before = progress_.JobResult == kJobResultWriteFailed;
    if (!csv.Close() && !failed_before) context.FailWrite(csv.Error());
}

void RetrievalWorker::RunSearches(JobContext& context) {
    if (job_.CategoryList.empty()) {
        progress_.SearchCount = 1;
        host_.ShowProgressReset(progress_);
        host_.ShowProgressStep(progress_);
        const std::string address = crawls_.BuildSearchAddress(context, -1);
        if (!context.StopRequested()) crawls_.CrawlSearchResults(context, address);
        return;
    }
    std::vector<std::string> pieces;
    SplitText(job_.CategoryList, ",", pieces);
    if (pieces.size() > kMaxSearches) pieces.resize(kMaxSearches);
    progress_.SearchCount = static_cast<int>(pieces.size());
    host_.ShowProgressReset(progress_);
    for (const std::string& piece : pieces) {
        host_.ShowProgressStep(progress_);
        // A piece that is not a number is skipped, but still counted.
        const int index = ToIntOr(piece, -1);
        if (index >= 0) {
            const std::string address = crawls_.BuildSearchAddress(context, index);
            if (!context.StopRequested()) crawls_.CrawlSearchResults(context, address);
        }
        if (context.StopRequested()) break;
    }
}

}  // namespace zelvo

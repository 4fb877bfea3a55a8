#include "engine/retrieval_worker.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/csv_file.h"
#include "engine/job_settings.h"
#include "engine/texts.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "text/cp932_search.h"
#include "text/user_defined_codes.h"
#include "web/page_fetcher.h"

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
    progress_.JobResult = JobOutcome::kNothingFound;
    progress_.WriteError.clear();
    progress_.FailureText.clear();
    progress_.LinesWritten = progress_.ItemPagesUnanswered = progress_.LinesResumed = 0;
    progress_.PicturesSaved = progress_.PicturesFailed = 0;
    progress_.Watch = {};
    progress_.OutageWaitedMs = 0;
    progress_.OutageEnded = progress_.Resumable = false;
    settings_saved_ = false;
    {
        // A UTF-8 file keeps every character of the pages: while the job runs,
        // its CP932 texts carry the ones CP932 cannot hold in user-defined codes.
        UserDefinedCodes codes;
        std::optional<UserDefinedCodes::Scope> keep_characters;
        if (job_.Encoding == CsvEncoding::kUtf8) {
            ReserveInputCodes(codes);
            keep_characters.emplace(codes);
        }
        std::optional<PageFile> page_file;  // removed as this block ends, whatever happens
        CsvFile csv(job_.Encoding);
        JobContext context(job_, progress_, host_, pages_, csv, stop_, pause_);
        // Nothing unexpected leaves the thread: it ends the job with its text.
        try {
            if (OpenPageFile(context, page_file)) RunJob(context);
        } catch (const std::exception& error) {
            Fail(context, error.what());
        } catch (...) {
            Fail(context, "unknown error");
        }
        // A marketplace that answered none of the job's listing pages is
        // unreachable, also for a resumed job that holds lines from before.
        const bool ended_otherwise = progress_.JobResult == JobOutcome::kWriteFailed ||
                                     progress_.JobResult == JobOutcome::kFailed;
        if (!ended_otherwise && progress_.LinesWritten == 0 &&
            context.ListingPagesRequested() > 0 && context.ListingPagesAnswered() == 0) {
            progress_.JobResult = JobOutcome::kUnreachable;
        }
        try {
            FinishFiles(context);
        } catch (...) {
            Fail(context, "unknown error while finishing the files");
        }
        if (!page_file && !job_.PageFilePath.empty()) {
            std::error_code ignored;  // a file a test named; the next run overwrites it
            std::filesystem::remove(platform::PathFromUtf8(job_.PageFilePath), ignored);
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

// The job's own texts may hold user-defined codes (private-use characters
// the user typed); those codes stand for those characters.
void RetrievalWorker::ReserveInputCodes(UserDefinedCodes& codes) const {
    for (const std::string* text : {&job_.Word, &job_.CategoryName, &job_.Seller}) {
        codes.ReserveCodesIn(*text);
    }
    for (const CategoryTreeNode& node : job_.CategoryTree) codes.ReserveCodesIn(node.Text);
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
    if (progress_.JobResult != JobOutcome::kWriteFailed) {
        progress_.JobResult = JobOutcome::kFailed;
        progress_.FailureText = what;
    }
    context.RequestStop();
}

namespace {

// Read with the system's calls: a folder in the file's place is a file that
// cannot be read, not an exception.
bool ReadWhole(const std::string& path, std::string& bytes) {
    int error = 0;
    return platform::ReadFile(path, bytes, error);
}

}  // namespace

// The job's lines go to a file of its own beside the CSV file (the ".part"),
// which takes the CSV file's name only at the end (FinishFiles). A resumed job
// goes on after the whole lines that an earlier run left there, or in the
// CSV file itself when a stop had renamed them there.
bool RetrievalWorker::OpenCsv(JobContext& context) {
    CsvFile& csv = context.csv;
    const std::string part = PartialCsvPath(job_.CsvPath);
    if (job_.Resume) {
        const std::optional<StoredJob> stored = LoadJobSettings(job_.CsvPath);
        std::string bytes;
        if (!ReadWhole(part, bytes) && stored && stored->lines_in_target) {
            ReadWhole(job_.CsvPath, bytes);
        }
        const WrittenLines written = ReadWrittenLines(bytes, job_.Encoding);
        if (written.has_header) {
            if (!WriteWhole(part, std::string_view(bytes).substr(0, written.whole_bytes),
                            context) ||
                !csv.Reopen(part, written.whole_bytes)) {
                if (progress_.JobResult != JobOutcome::kWriteFailed) {
                    context.FailWrite(part + ": " + csv.Error());
                }
                return false;
            }
            context.SetWrittenBefore(written.item_ids);
            progress_.LinesResumed = static_cast<int>(written.item_ids.size());
            // Those lines are the job's too: it ends with a file even if no line is added.
            if (progress_.LinesResumed > 0) progress_.JobResult = JobOutcome::kLinesWritten;
        }
    }
    // The settings go first, so that a job killed at any moment after its
    // first line can be resumed.
    std::string error;
    if (!SaveJobSettings(job_, /*lines_in_target=*/false, error)) {
        context.FailWrite(error);
        return false;
    }
    settings_saved_ = true;
    if (!csv.IsOpen() && (!csv.Open(part) || !WriteHeaderLine(csv))) {
        // Nothing is crawled when the file cannot take even its header.
        context.FailWrite(part + ": " + csv.Error());
        csv.Close();
        platform::RemoveFile(part);
        platform::RemoveFile(JobSettingsPath(job_.CsvPath));
        settings_saved_ = false;
        return false;
    }
    return true;
}

// Writes `bytes` as the whole content of `path` unless it holds them already.
bool RetrievalWorker::WriteWhole(const std::string& path, std::string_view bytes,
                                 JobContext& context) {
    std::string present;
    if (ReadWhole(path, present) && present.size() >= bytes.size() &&
        std::string_view(present).substr(0, bytes.size()) == bytes) {
        return true;  // Reopen cuts off what follows
    }
    if (int error = 0; !platform::WriteFile(path, bytes, error)) {
        context.FailWrite("cannot write " + path + ": " + platform::SystemErrorText(error));
        return false;
    }
    return true;
}

// Where the job's lines and settings go once the job has ended:
//   ran to its end with lines:  the ".part" becomes the CSV file; no settings left
//   ran to its end without:     the ".part" goes; an existing CSV file stays as it was
//   stopped by the user:        lines so far become the CSV file; the settings stay
//   write failure, failure, outage, a resumed job that reached nothing:
//                               both stay, so the job can be resumed
void RetrievalWorker::FinishFiles(JobContext& context) {
    if (!settings_saved_) return;
    context.csv.Close();
    const std::string part = PartialCsvPath(job_.CsvPath);
    const std::string settings = JobSettingsPath(job_.CsvPath);
    const bool has_lines = progress_.LinesWritten + progress_.LinesResumed > 0;
    // A resumed job that could not reach the marketplace keeps its lines for
    // the next try, as a job cut short by an outage does.
    const bool unreachable_with_lines =
        progress_.JobResult == JobOutcome::kUnreachable && progress_.LinesResumed > 0;
    const bool failed = progress_.JobResult == JobOutcome::kWriteFailed ||
                        progress_.JobResult == JobOutcome::kFailed || progress_.OutageEnded ||
                        unreachable_with_lines;
    const bool stopped = stopped_from_outside_.load();
    const auto take_name = [&] {
        int error = 0;
        if (platform::RenameReplacing(part, job_.CsvPath, error)) return true;
        context.FailWrite("cannot rename " + part + " to " + job_.CsvPath + ": " +
                          platform::SystemErrorText(error));
        return false;
    };
    if (failed) {
        progress_.Resumable = true;
    } else if (stopped) {
        std::string error;
        if (has_lines && take_name()) {
            SaveJobSettings(job_, /*lines_in_target=*/true, error);
        } else if (!has_lines) {
            platform::RemoveFile(part);
        }
        progress_.Resumable = true;
    } else if (has_lines) {
        if (take_name()) {
            platform::RemoveFile(settings);
        } else {
            progress_.Resumable = true;
        }
    } else {
        platform::RemoveFile(part);
        platform::RemoveFile(settings);
    }
}

void RetrievalWorker::RunJob(JobContext& context) {
    CsvFile& csv = context.csv;
    if (!OpenCsv(context)) return;
    // A run that was killed may have left half a picture behind.
    if (job_.CheckImage) RemoveStrayDownloads(job_.ImageDir);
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
    const bool failed_before = progress_.JobResult == JobOutcome::kWriteFailed;
    if (!csv.Close() && !failed_before) {
        context.FailWrite("cannot write " + csv.path() + ": " + csv.Error());
    }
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
    const size_t searches = std::min(job_.CategoryList.size(), kMaxSearches);
    progress_.SearchCount = static_cast<int>(searches);
    host_.ShowProgressReset(progress_);
    for (size_t i = 0; i < searches; ++i) {
        host_.ShowProgressStep(progress_);
        const std::string address = crawls_.BuildSearchAddress(context, job_.CategoryList[i]);
        if (!context.StopRequested()) crawls_.CrawlSearchResults(context, address);
        if (context.StopRequested()) break;
    }
}

}  // namespace zelvo

#include "engine/job_context.h"

namespace zelvo {

FetchResult JobContext::FetchPage(const std::string& address, PageLines& lines) {
    FetchResult result = pages.FetchPageToFile(address, job.PageFilePath);
    lines.Clear();
    if (result.local_failure()) {
        FailWrite(result.error);
        return result;
    }
    Wait();
    if (result.complete) LoadPageLines(job.PageFilePath, lines);
    return result;
}

FetchResult JobContext::FetchListingPage(const std::string& address, PageLines& lines) {
    FetchResult result = FetchPage(address, lines);
    ++listing_requested_;
    if (result.answered()) ++listing_answered_;
    return result;
}

FetchResult JobContext::DownloadPicture(const std::string& address, const std::string& path) {
    FetchResult result = pages.DownloadFileTo(address, path);
    if (result.local_failure()) {
        FailWrite(result.error);
    } else if (result.complete) {
        ++progress.PicturesSaved;
    } else if (!StopRequested()) {
        ++progress.PicturesFailed;
    }
    return result;
}

bool JobContext::WriteCsvLine(std::string_view line) {
    if (progress.JobResult == kJobResultWriteFailed) return false;
    if (!csv.WriteLine(line)) {
        FailWrite(csv.Error());
        return false;
    }
    progress.JobResult = kJobResultLinesWritten;
    ++progress.LinesWritten;
    return true;
}

void JobContext::FailWrite(const std::string& reason) {
    progress.JobResult = kJobResultWriteFailed;
    progress.WriteError = reason;
    RequestStop();
}

}  // namespace zelvo

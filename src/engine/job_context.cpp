#include "engine/job_context.h"

namespace zelvo {

bool JobContext::FetchPage(const std::string& address, PageLines& lines) {
    const bool answered = pages.FetchPageToFile(address, job.PageFilePath);
    lines.Clear();
    Wait();
    if (answered) LoadPageLines(job.PageFilePath, lines);
    return answered;
}

bool JobContext::FetchListingPage(const std::string& address, PageLines& lines) {
    const bool answered = FetchPage(address, lines);
    ++listing_requested_;
    if (answered) ++listing_answered_;
    return answered;
}

bool JobContext::WriteCsvLine(std::string_view line) {
    if (progress.JobResult == kJobResultWriteFailed) return false;
    if (!csv.WriteLine(line)) {
        FailWrite(csv.Error());
        return false;
    }
    progress.JobResult = kJobResultLinesWritten;
    return true;
}

void JobContext::FailWrite(const std::string& reason) {
    progress.JobResult = kJobResultWriteFailed;
    progress.WriteError = reason;
    RequestStop();
}

}  // namespace zelvo

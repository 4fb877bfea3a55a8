// Recording stand-ins for the front end and the marketplace, for engine tests.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/csv_file.h"
#include "engine/job_context.h"
#include "support/temp_dir.h"

namespace zelvo::test {

// Records every notification in order, as text.
class RecordingHost : public JobHost {
public:
    void ShowProgressReset(const JobProgress& progress) override {
        events.push_back("reset " + std::to_string(progress.SearchCount));
    }
    void ShowProgressStep(const JobProgress&) override { events.push_back("step"); }
    void ShowProgressText(const RetrievalJob&, const JobProgress& progress) override {
        events.push_back("text " + std::to_string(progress.ItemCurrent) + "/" +
                         std::to_string(progress.ItemTotal));
    }
    void NotifyJobEnd(const JobProgress& progress) override {
        events.push_back("end");
        running_at_end = progress.JobRunning;
        ++end_reports;
    }

    std::vector<std::string> events;
    bool running_at_end = true;
    int end_reports = 0;
};

// Ignores every notification.
class NullHost : public JobHost {
public:
    void ShowProgressReset(const JobProgress&) override {}
    void ShowProgressStep(const JobProgress&) override {}
    void ShowProgressText(const RetrievalJob&, const JobProgress&) override {}
    void NotifyJobEnd(const JobProgress&) override {}
};

// Serves pages by address from memory; an unknown address gets an empty
// body, and `answer` false stands for an unreachable server.
class FakePages : public PageSource {
public:
    FetchResult FetchPageToFile(const std::string& address, const std::string& path) override {
        requested.push_back(address);
        if (!answer) {
            std::filesystem::remove(path);
            return FetchResult::NoAnswer("unreachable");
        }
        auto found = pages.find(address);
        WriteFileBytes(path, found == pages.end() ? default_body : found->second);
        return FetchResult::Answered(200, true);
    }
    FetchResult DownloadFileTo(const std::string&, const std::string&) override {
        return FetchResult::Answered(404, false);
    }

    bool answer = true;
    std::string default_body = "<html>\n</html>\n";
    std::map<std::string, std::string> pages;
    std::vector<std::string> requested;
};

// A job context over the fakes, with its CSV open, as a crawl sees it.
struct JobFixture {
    JobFixture() {
        job.CsvPath = dir.File("out.csv");
        job.PageFilePath = dir.File("tmp.dat");
        job.BaseAddress = "https://zelvo.test/";
        csv.Open(job.CsvPath);
    }

    std::string Csv() const { return ReadFileBytes(job.CsvPath); }

    TempDir dir;
    RetrievalJob job;
    JobProgress progress;
    RecordingHost host;
    FakePages pages;
    CsvFile csv;
    StopRequest stop;
    JobContext context{job, progress, host, pages, csv, stop, {}};
};

// A page of `filler` lines of markup, then `lines`, joined by CR LF.
inline std::string PageAfter(size_t filler, const std::vector<std::string>& lines) {
    std::string page;
    for (size_t i = 0; i < filler; ++i) page += "<div class=\"pad\"></div>\r\n";
    for (const std::string& line : lines) page += line + "\r\n";
    return page;
}

}  // namespace zelvo::test

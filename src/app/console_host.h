// The headless program's front end: progress on stderr.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "engine/job_host.h"

namespace zelvo {

enum class ProgressStyle {
    kTerminal,  // one line redrawn in place, fitted to the terminal's width
    kLines,     // "[k/n] <status line>", one line per status update (a log keeps every state)
    kQuiet,     // nothing
};

struct ConsoleOptions {
    ProgressStyle style = ProgressStyle::kLines;
    // The terminal's width in columns (kTerminal); the stream's terminal when empty.
    std::function<int()> columns;
    // Milliseconds on a steady clock; the system's when empty.
    std::function<long long()> clock_ms;
};

// Shows the job's progress. On a terminal: a bar, done/total of the current
// search, the whole job's percent, time taken and time left (from the
// measured time of each product page and its pause), and the current search;
// the line is erased when the job ends, so that the summary comes next.
class ConsoleHost final : public JobHost {
public:
    ConsoleHost(std::FILE* out, ConsoleOptions options);

    void ShowProgressReset(const JobProgress& progress) override;
    void ShowProgressStep(const JobProgress& progress) override;
    void ShowProgressText(const RetrievalJob& job, const JobProgress& progress) override;
    void NotifyJobEnd(const JobProgress& progress) override;

    // The line as last drawn (UTF-8), for tests.
    const std::string& LastLine() const { return line_; }

private:
    long long Now() const;
    void Measure(const RetrievalJob& job, const JobProgress& progress);
    std::string Caption(const RetrievalJob& job, const JobProgress& progress) const;
    void Draw(const RetrievalJob& job, const JobProgress& progress);

    std::FILE* out_;
    ConsoleOptions options_;
    long long start_ms_ = 0;
    int position_ = 0;  // the bar as the worker sets it
    int maximum_ = 0;

    // What the estimate is made of.
    int stage_ = -1;  // the search (or seller listing) under way
    int stage_count_ = 1;
    long long stage_start_ms_ = 0;
    long long last_event_ms_ = 0;    // the last reset or step of the bar
    int expected_ = 0;               // products the current stage reads
    long long expected_before_ = 0;  // ... and the earlier stages together
    int last_item_ = 0;
    long long last_item_ms_ = 0;
    long long item_ms_sum_ = 0;  // measured time from one product to the next
    int item_ms_count_ = 0;
    long long listing_ms_ = -1;  // the last listing page until its first product

    std::string line_;
    bool drawn_ = false;
};

}  // namespace zelvo

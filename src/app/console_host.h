// The headless program's front end: progress on stderr.
#pragma once

#include <cstdio>
#include <string>

#include "engine/job_host.h"

namespace zelvo {

// Prints "[k/n] <status line>" on stderr: redrawn in place on a terminal,
// one line per status update otherwise.
class ConsoleHost final : public JobHost {
public:
    ConsoleHost(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

    void ReadTopCategoryCode(const RetrievalJob& job, JobProgress& progress) override;
    void ShowProgressReset(const JobProgress& progress) override;
    void ShowProgressStep(const JobProgress& progress) override;
    void ShowProgressText(const RetrievalJob& job, const JobProgress& progress) override;
    void NotifyJobEnd(const JobProgress& progress) override;

    // The line as last drawn (UTF-8), for tests.
    const std::string& LastLine() const { return line_; }

private:
    void Draw();

    std::FILE* out_;
    bool terminal_;
    int position_ = 0;
    int maximum_ = 0;
    std::string text_;
    std::string line_;
    bool drawn_ = false;
};

}  // namespace zelvo

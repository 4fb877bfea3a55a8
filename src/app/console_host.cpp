#include "app/console_host.h"

#include "engine/progress_text.h"
#include "web/text.h"

namespace zelvo {

// zelvo-fetch looks the code up before the job starts and puts it into the
// job, so the worker never asks for it and no database call runs on its thread.
void ConsoleHost::ReadTopCategoryCode(const RetrievalJob&, JobProgress&) {}

void ConsoleHost::ShowProgressReset(const JobProgress& progress) {
    position_ = 0;
    maximum_ = progress.SearchCount;
    if (terminal_) Draw();
}

void ConsoleHost::ShowProgressStep(const JobProgress&) {
    if (position_ < maximum_) ++position_;
    if (terminal_) Draw();
}

void ConsoleHost::ShowProgressText(const RetrievalJob& job, const JobProgress& progress) {
    text_ = Cp932ToUtf8(ComposeProgressText(job, progress));
    Draw();
}

void ConsoleHost::NotifyJobEnd(const JobProgress&) {
    if (terminal_ && drawn_) std::fputc('\n', out_);
    std::fflush(out_);
}

void ConsoleHost::Draw() {
    line_ = "[" + std::to_string(position_) + "/" + std::to_string(maximum_) + "] " + text_;
    if (terminal_) {
        std::fprintf(out_, "\r%s\x1b[K", line_.c_str());
    } else {
        std::fprintf(out_, "%s\n", line_.c_str());
    }
    std::fflush(out_);
    drawn_ = true;
}

}  // namespace zelvo
